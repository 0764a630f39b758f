// CRC-32 by folding 16-byte blocks (crc32_fold.h explains folding): four blocks fold in
// parallel until the end, then fold into one, and a Barrett reduction leaves the 32-bit
// remainder.
//
// Built for PCLMULQDQ; it runs where the processor reports it.
#include "zip/internal/crc32.h"
#include "zip/internal/crc32_fold.h"

namespace ostrevo::zip::internal {

std::uint32_t crc32Folded(std::uint32_t crc, const char* data, std::size_t n) {
  using namespace folding;
  __m128i x0 = _mm_xor_si128(load(data), _mm_cvtsi32_si128(static_cast<int>(~crc)));
  __m128i x1 = load(data + 16);
  __m128i x2 = load(data + 32);
  __m128i x3 = load(data + 48);
  data += 64;
  n -= 64;

  const __m128i k512 = _mm_set_epi64x(k512High, k512Low);
  while (n >= 64) {
    x0 = fold(x0, k512, load(data));
    x1 = fold(x1, k512, load(data + 16));
    x2 = fold(x2, k512, load(data + 32));
    x3 = fold(x3, k512, load(data + 48));
    data += 64;
    n -= 64;
  }

  const __m128i k128 = _mm_set_epi64x(k128High, k128Low);
  __m128i x = fold(x0, k128, x1);
  x = fold(x, k128, x2);
  x = fold(x, k128, x3);
  return finish(x, data, n);
}

}  // namespace ostrevo::zip::internal
