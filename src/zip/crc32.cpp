#include "zip/internal/crc32.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace ostrevo::zip {
namespace {

// Below these, folding does not pay for its set-up and final reduction.
constexpr std::size_t kMinFolded = 64;
constexpr std::size_t kMinFoldedWide = 256;

std::uint32_t crc32Zlib(std::uint32_t crc, const char* data, std::size_t n) {
  const auto* p = reinterpret_cast<const Bytef*>(data);
  while (n > 0) {
    const std::size_t step = std::min<std::size_t>(n, std::numeric_limits<uInt>::max());
    crc = static_cast<std::uint32_t>(::crc32(crc, p, static_cast<uInt>(step)));
    p += step;
    n -= step;
  }
  return crc;
}

internal::Crc32Method fastest() {
  static const internal::Crc32Method method =
      internal::haveWideCarrylessMultiply() ? internal::Crc32Method::kVpclmul
      : internal::haveCarrylessMultiply()   ? internal::Crc32Method::kPclmul
                                            : internal::Crc32Method::kZlib;
  return method;
}

}  // namespace

namespace internal {

bool haveCarrylessMultiply() {
  static const bool have = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul");
  }();
  return have;
}

bool haveWideCarrylessMultiply() {
  // The compiler's check of AVX-512 F reads the system's enabled register state (XCR0) too.
  static const bool have = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("vpclmulqdq") &&
           __builtin_cpu_supports("avx512f");
  }();
  return have;
}

bool canRun(Crc32Method method) {
  switch (method) {
    case Crc32Method::kVpclmul:
      return haveWideCarrylessMultiply();
    case Crc32Method::kPclmul:
      return haveCarrylessMultiply();
    case Crc32Method::kFastest:
    case Crc32Method::kZlib:
      return true;
  }
  return false;
}

std::uint32_t crc32UpdateBy(Crc32Method method, std::uint32_t crc, const char* data,
                            std::size_t n) {
  if (method == Crc32Method::kFastest) method = fastest();
  std::size_t folded = 0;
  if (method == Crc32Method::kVpclmul && n >= kMinFoldedWide) {
    folded = n & ~std::size_t{15};
    crc = crc32FoldedWide(crc, data, folded);
  } else if (method != Crc32Method::kZlib && n >= kMinFolded) {
    folded = n & ~std::size_t{15};
    crc = crc32Folded(crc, data, folded);
  }
  return crc32Zlib(crc, data + folded, n - folded);
}

std::uint32_t crc32Update(std::uint32_t crc, const char* data, std::size_t n) {
  return crc32UpdateBy(Crc32Method::kFastest, crc, data, n);
}

}  // namespace internal
}  // namespace ostrevo::zip
