// Built with -mavx2; runs only where the processor reports AVX2.
#include <immintrin.h>

#include "xml/internal/xml_classify.h"

namespace ostrevo::xml {
namespace {

__m256i eq(__m256i v, char c) { return _mm256_cmpeq_epi8(v, _mm256_set1_epi8(c)); }
__m256i any(__m256i a, __m256i b) { return _mm256_or_si256(a, b); }
// Signed compares: bytes from 0x80 up are negative.
__m256i within(__m256i v, char lo, char hi) {
  return _mm256_andnot_si256(
      any(_mm256_cmpgt_epi8(_mm256_set1_epi8(lo), v), _mm256_cmpgt_epi8(v, _mm256_set1_epi8(hi))),
      _mm256_set1_epi8(-1));
}
unsigned long long bits(__m256i v) {
  return static_cast<unsigned long long>(static_cast<unsigned>(_mm256_movemask_epi8(v)));
}

// ASCII name characters as the union of four sets of bytes, each all pairs of a low nibble and
// a high nibble it allows (bit b of kLow[lo] & kHigh[hi] for set b): "-." (2D-2E); the digits,
// ':', P-Z and p-z (low 0-A under high 3, 5, 7); A-O and a-o (low 1-F under high 4, 6); '_'
// (5F). Bytes from 0x80 up look up 0 in both.
__m256i nameCharacters(__m256i v) {
  const __m256i kLow = _mm256_setr_epi8(2, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 4, 4, 5, 5, 12,  //
                                        2, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 4, 4, 5, 5, 12);
  const __m256i kHigh = _mm256_setr_epi8(0, 0, 1, 2, 4, 10, 4, 2, 0, 0, 0, 0, 0, 0, 0, 0,  //
                                         0, 0, 1, 2, 4, 10, 4, 2, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i low = _mm256_shuffle_epi8(kLow, _mm256_and_si256(v, nibble));
  const __m256i high =
      _mm256_shuffle_epi8(kHigh, _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble));
  return _mm256_xor_si256(_mm256_cmpeq_epi8(_mm256_and_si256(low, high), _mm256_setzero_si256()),
                          _mm256_set1_epi8(-1));
}

}  // namespace

void classifyAvx2(const char* block, Masks* m) {
  unsigned long long notName = 0, nonAscii = 0, text = 0, cdata = 0, value = 0;
  unsigned span = 64;
  for (int k = 0; k < 2; ++k) {
    const __m256i v =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + std::ptrdiff_t{32} * k));
    const __m256i below = _mm256_cmpgt_epi8(_mm256_set1_epi8(0x20), v);  // controls, non-ASCII
    const __m256i breaking = _mm256_andnot_si256(any(eq(v, '\t'), eq(v, '\n')), below);
    const __m256i markup = any(eq(v, '<'), eq(v, '&'));
    const __m256i bracket = eq(v, ']');
    const int at = 32 * k;
    notName |= (~bits(nameCharacters(v)) & 0xFFFFFFFFULL) << at;
    nonAscii |= bits(v) << at;
    text |= bits(any(any(breaking, markup), bracket)) << at;
    cdata |= bits(any(breaking, bracket)) << at;
    value |= bits(any(any(below, markup), any(eq(v, '"'), eq(v, '\'')))) << at;
  }
  if (nonAscii != 0) {
    Utf8Bits u{};
    // Overlong forms, surrogates and values above U+10FFFF start with E0, ED, F0 or F4, and
    // U+FFFE and U+FFFF with EF BF: a block with none of these (most text) needs no look at
    // the second bytes. (BF alone is no sign: it is in one Chinese character of thirty.)
    unsigned long long rare = 0;
    for (int k = 0; k < 2; ++k) {
      const __m256i v =
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + std::ptrdiff_t{32} * k));
      const int at = 32 * k;
      // Signed: 0x80 is -128, 0xC0 is -64, 0xFF is -1.
      u.cont |= bits(_mm256_cmpgt_epi8(_mm256_set1_epi8(-64), v)) << at;
      u.lead2 |= bits(within(v, -62, -33)) << at;
      u.lead3 |= bits(within(v, -32, -17)) << at;
      u.lead4 |= bits(within(v, -16, -12)) << at;
      rare |= bits(any(any(eq(v, '\xE0'), eq(v, '\xED')), any(eq(v, '\xF0'), eq(v, '\xF4')))) << at;
      u.ef |= bits(eq(v, '\xEF')) << at;
      u.bf |= bits(eq(v, '\xBF')) << at;
    }
    rare |= u.ef & u.bf >> 1;
    for (int k = 0; rare != 0 && k < 2; ++k) {
      const __m256i v =
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + std::ptrdiff_t{32} * k));
      const int at = 32 * k;
      u.e0 |= bits(eq(v, '\xE0')) << at;
      u.ed |= bits(eq(v, '\xED')) << at;
      u.f0 |= bits(eq(v, '\xF0')) << at;
      u.f4 |= bits(eq(v, '\xF4')) << at;
      u.cont8 |= bits(within(v, -128, -113)) << at;
      u.cont9 |= bits(within(v, -112, -97)) << at;
      u.contAB |= bits(within(v, -96, -65)) << at;
      u.be |= bits(eq(v, '\xBE')) << at;
    }
    u.nonAscii = nonAscii;
    span = spanOf(u);
    const unsigned long long whole = wholeCharacters(u, span);
    text &= ~whole;
    cdata &= ~whole;
    value &= ~whole;
  }
  *m = Masks{notName, nonAscii, text, cdata, value, span};
}

}  // namespace ostrevo::xml
