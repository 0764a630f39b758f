// libFuzzer target: the CRC-32 of any bytes, fed in pieces cut where the input says, equals
// zlib's crc32 of the whole, by every way this processor can run (held to each level in turn). The
// first two bytes choose the cuts; the rest is the data.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "cpu/cpu.h"
#include "zip/internal/crc32.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using ostrevo::cpu::Level;
  if (size < 2) return 0;
  const std::uint32_t seed = data[0] | data[1] << 8;
  data += 2;
  size -= 2;
  const std::uint32_t want = static_cast<std::uint32_t>(::crc32(0, data, static_cast<uInt>(size)));

  for (const Level most : {Level::kAvx512, Level::kAvx2, Level::kScalar}) {
    const ostrevo::cpu::Limit limit(most);
    std::uint32_t cuts = seed;
    std::uint32_t crc = 0;
    for (std::size_t done = 0; done < size;) {
      // Pieces of 0 to 600 bytes, short and long enough to fold alike.
      cuts = cuts * 1103515245u + 12345u;
      std::size_t piece = (cuts >> 16) % 601;
      if (piece > size - done) piece = size - done;
      const char* p = reinterpret_cast<const char*>(data) + done;
      crc = ostrevo::zip::internal::crc32Update(crc, p, piece);
      done += piece;
    }
    if (crc != want) __builtin_trap();
  }
  return 0;
}
