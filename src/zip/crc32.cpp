/*
 * Computes a CRC-32 by folding as much of the input as whole 16-byte blocks cover, with the widest
 * method the processor and length allow, and has zlib continue from that value over the rest.
 */
#include "zip/internal/crc32.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

#include "cpu/cpu.h"

namespace ostrevo::zip {
namespace {

// Below these, folding does not pay for its set-up and final reduction.
constexpr std::size_t kMinFolded = 64;
constexpr std::size_t kMinFoldedWide = 256;

std::uint32_t crc32Zlib(std::uint32_t crc, const char* data, std::size_t n) {
  const auto* p = reinterpret_cast<const Bytef*>(data);
  while (n > 0) {
    // zlib takes the length as a uInt, which can be narrower than size_t; an unsplit cast would
    // drop high bits.
    const std::size_t step = std::min<std::size_t>(n, std::numeric_limits<uInt>::max());
    crc = static_cast<std::uint32_t>(::crc32(crc, p, static_cast<uInt>(step)));
    p += step;
    n -= step;
  }
  return crc;
}

}  // namespace

namespace internal {

std::uint32_t crc32Update(std::uint32_t crc, const char* data, std::size_t n) {
  std::size_t folded = 0;
  if (n >= kMinFoldedWide && cpu::wideCarrylessMultiply()) {
    // 300 bytes fold as 288 and leave 12; rounding down cannot go below the 256 bytes the wide
    // routine loads before its loop.
    folded = n & ~std::size_t{15};
    crc = crc32FoldedWide(crc, data, folded);
  } else if (n >= kMinFolded && cpu::carrylessMultiply()) {
    folded = n & ~std::size_t{15};
    crc = crc32Folded(crc, data, folded);
  }
  return crc32Zlib(crc, data + folded, n - folded);
}

}  // namespace internal
}  // namespace ostrevo::zip
