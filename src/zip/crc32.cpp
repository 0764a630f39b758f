#include "zip/crc32.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace ostrevo::zip {
namespace {

// Below this, folding does not pay for its set-up and final reduction.
constexpr std::size_t kMinFolded = 64;

std::uint32_t crc32Plain(std::uint32_t crc, const char* data, std::size_t n) {
  const auto* p = reinterpret_cast<const Bytef*>(data);
  while (n > 0) {
    const std::size_t step = std::min<std::size_t>(n, std::numeric_limits<uInt>::max());
    crc = static_cast<std::uint32_t>(::crc32(crc, p, static_cast<uInt>(step)));
    p += step;
    n -= step;
  }
  return crc;
}

}  // namespace

namespace detail {

bool haveCarrylessMultiply() {
  static const bool have = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul");
  }();
  return have;
}

}  // namespace detail

std::uint32_t crc32Update(std::uint32_t crc, const char* data, std::size_t n) {
  if (n >= kMinFolded && detail::haveCarrylessMultiply()) {
    const std::size_t folded = n & ~std::size_t{15};
    crc = detail::crc32Folded(crc, data, folded);
    data += folded;
    n -= folded;
  }
  return crc32Plain(crc, data, n);
}

}  // namespace ostrevo::zip
