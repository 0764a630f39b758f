// What folding CRC-32 on 128-bit and on 512-bit registers share: the constants and the steps
// that end it. Included only by the translation units built for carry-less multiplication
// (crc32_pclmul.cpp, crc32_vpclmul.cpp); the functions are static, so each of those has a copy
// of its own, built for its instruction set.
//
// The data is taken as a polynomial over GF(2), and a block is moved d bits further on, still
// congruent modulo P, by multiplying its two 64-bit halves without carries by x^(d+32) mod P
// and x^(d-32) mod P. Everything works in the bit-reflected domain of the ZIP polynomial
// P = 0x104C11DB7, on the state before its final inversion.
#pragma once

#include <immintrin.h>

#include <cstdint>

namespace ostrevo::zip::internal::folding {

// Bit-reflected constants, each (x^n mod P) reflected and shifted left by one; a pair for each
// distance a block moves, the low half's multiplier first.
constexpr long long k2048Low = 0x11542778a;     // n = 2048 + 32
constexpr long long k2048High = 0x1322d1430;    // n = 2048 - 32
constexpr long long k512Low = 0x154442bd4;      // n = 512 + 32
constexpr long long k512High = 0x1c6e41596;     // n = 512 - 32
constexpr long long k384Low = 0x03db1ecdc;      // n = 384 + 32
constexpr long long k384High = 0x174359406;     // n = 384 - 32
constexpr long long k256Low = 0x0f1da05aa;      // n = 256 + 32
constexpr long long k256High = 0x15a546366;     // n = 256 - 32
constexpr long long k128Low = 0x1751997d0;      // n = 128 + 32
constexpr long long k128High = 0x0ccaa009e;     // n = 128 - 32
constexpr long long k64 = 0x163cd6124;          // n = 64
constexpr long long kPolynomial = 0x1db710641;  // P reflected
constexpr long long kBarrettMu = 0x1f7011641;   // floor(x^64 / P) reflected

static inline __m128i load(const char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// block moved forward by the distance that the constants k stand for, added to next.
static inline __m128i fold(__m128i block, __m128i k, __m128i next) {
  const __m128i low = _mm_clmulepi64_si128(block, k, 0x00);
  const __m128i high = _mm_clmulepi64_si128(block, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(high, low), next);
}

// The 16-byte blocks left at data (n a multiple of 16) folded into x, then the CRC of it all.
static inline std::uint32_t finish(__m128i x, const char* data, std::size_t n) {
  const __m128i k128 = _mm_set_epi64x(k128High, k128Low);
  for (; n >= 16; n -= 16, data += 16) x = fold(x, k128, load(data));

  // 128 bits to 64: the low half times x^(128-32) onto the high half.
  const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
  x = _mm_xor_si128(_mm_srli_si128(x, 8), _mm_clmulepi64_si128(x, k128, 0x10));
  // 64 bits to 32 more: the low 32 bits times x^64 onto the rest.
  x = _mm_xor_si128(_mm_srli_si128(x, 4),
                    _mm_clmulepi64_si128(_mm_and_si128(x, low32), _mm_set_epi64x(0, k64), 0));

  // Barrett reduction to the 32-bit remainder.
  const __m128i barrett = _mm_set_epi64x(kBarrettMu, kPolynomial);
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x, low32), barrett, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), barrett, 0x00);
  x = _mm_xor_si128(x, t);
  return ~static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(x, 4)));
}

}  // namespace ostrevo::zip::internal::folding
