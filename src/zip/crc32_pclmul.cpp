// CRC-32 by folding: the data is taken as a polynomial over GF(2), and blocks of 16 bytes are
// multiplied without carries by x^k mod P so that each one moves, still congruent, onto a
// block further on. Four blocks fold in parallel until the end, then fold into one, and a
// Barrett reduction leaves the 32-bit remainder. Everything works in the bit-reflected domain
// of the ZIP polynomial P = 0x104C11DB7, on the state before its final inversion.
//
// The only code built for PCLMULQDQ; it runs where the processor reports it.
#include <immintrin.h>

#include "zip/crc32.h"

namespace ostrevo::zip::detail {
namespace {

// Bit-reflected constants, each (x^n mod P) reflected and shifted left by one.
constexpr long long kFold512Low = 0x154442bd4;   // n = 4 * 128 + 32
constexpr long long kFold512High = 0x1c6e41596;  // n = 4 * 128 - 32
constexpr long long kFold128Low = 0x1751997d0;   // n = 128 + 32
constexpr long long kFold128High = 0x0ccaa009e;  // n = 128 - 32
constexpr long long kFold64 = 0x163cd6124;       // n = 64
constexpr long long kPolynomial = 0x1db710641;   // P reflected
constexpr long long kBarrettMu = 0x1f7011641;    // floor(x^64 / P) reflected

__m128i load(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// block moved forward by the distance that the constants k stand for, added to next.
__m128i fold(__m128i block, __m128i k, __m128i next) {
  const __m128i low = _mm_clmulepi64_si128(block, k, 0x00);
  const __m128i high = _mm_clmulepi64_si128(block, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(high, low), next);
}

}  // namespace

std::uint32_t crc32Folded(std::uint32_t crc, const char* data, std::size_t n) {
  __m128i x0 = _mm_xor_si128(load(data), _mm_cvtsi32_si128(static_cast<int>(~crc)));
  __m128i x1 = load(data + 16);
  __m128i x2 = load(data + 32);
  __m128i x3 = load(data + 48);
  data += 64;
  n -= 64;

  const __m128i k512 = _mm_set_epi64x(kFold512High, kFold512Low);
  while (n >= 64) {
    x0 = fold(x0, k512, load(data));
    x1 = fold(x1, k512, load(data + 16));
    x2 = fold(x2, k512, load(data + 32));
    x3 = fold(x3, k512, load(data + 48));
    data += 64;
    n -= 64;
  }

  const __m128i k128 = _mm_set_epi64x(kFold128High, kFold128Low);
  __m128i x = fold(x0, k128, x1);
  x = fold(x, k128, x2);
  x = fold(x, k128, x3);
  for (; n >= 16; n -= 16, data += 16) x = fold(x, k128, load(data));

  // 128 bits to 64: the low half times x^(128-32) onto the high half.
  const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
  x = _mm_xor_si128(_mm_srli_si128(x, 8), _mm_clmulepi64_si128(x, k128, 0x10));
  // 64 bits to 32 more: the low 32 bits times x^64 onto the rest.
  x = _mm_xor_si128(_mm_srli_si128(x, 4),
                    _mm_clmulepi64_si128(_mm_and_si128(x, low32), _mm_set_epi64x(0, kFold64), 0));

  // Barrett reduction to the 32-bit remainder.
  const __m128i barrett = _mm_set_epi64x(kBarrettMu, kPolynomial);
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x, low32), barrett, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), barrett, 0x00);
  x = _mm_xor_si128(x, t);
  return ~static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(x, 4)));
}

}  // namespace ostrevo::zip::detail
