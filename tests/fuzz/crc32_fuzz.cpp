// libFuzzer target: the CRC-32 of any bytes, fed in pieces cut where the input says, equals
// zlib's crc32 of the whole. The first two bytes choose the cuts; the rest is the data.
#include <zlib.h>

#include <cstddef>
#include <cstdint>

#include "zip/crc32.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::uint32_t cuts = data[0] | data[1] << 8;
  data += 2;
  size -= 2;
  const std::uint32_t want = static_cast<std::uint32_t>(::crc32(0, data, static_cast<uInt>(size)));

  std::uint32_t crc = 0;
  for (std::size_t done = 0; done < size;) {
    // Pieces of 0 to 300 bytes, short and long enough to fold alike.
    cuts = cuts * 1103515245u + 12345u;
    std::size_t piece = (cuts >> 16) % 301;
    if (piece > size - done) piece = size - done;
    crc = ostrevo::zip::crc32Update(crc, reinterpret_cast<const char*>(data) + done, piece);
    done += piece;
  }
  if (crc != want) __builtin_trap();
  return 0;
}
