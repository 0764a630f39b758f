// Built with -mavx2; runs only where the processor reports AVX2.
#include <immintrin.h>

#include "xml/internal/xml_classify.h"

namespace ostrevo::xml::internal {
namespace {

__m256i eq(__m256i v, char c) { return _mm256_cmpeq_epi8(v, _mm256_set1_epi8(c)); }
__m256i any(__m256i a, __m256i b) { return _mm256_or_si256(a, b); }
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

// The non-ASCII bytes that need no look, by the rule of xml_classify.h, the span given.
unsigned long long wholeByPairs(const char* block, unsigned long long nonAscii, unsigned span) {
  using namespace utf8_pairs;
  auto table = [](const char* t) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t)));
  };
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  __m256i v[2], high[2], asFirst[2];
  for (int k = 0; k < 2; ++k) {
    v[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + std::ptrdiff_t{32} * k));
    high[k] = _mm256_and_si256(_mm256_srli_epi16(v[k], 4), nibble);
    asFirst[k] =
        _mm256_and_si256(_mm256_shuffle_epi8(table(kFirstHigh), high[k]),
                         _mm256_shuffle_epi8(table(kFirstLow), _mm256_and_si256(v[k], nibble)));
  }
  unsigned long long wrong = 0, twoConts = 0, third = 0, fourth = 0, ef = 0, bf = 0;
  // Each byte's entry as a first byte moved onto the byte after it; before the block, ASCII.
  const __m256i before[2] = {
      _mm256_permute2x128_si256(_mm256_set1_epi8(kTooLong), asFirst[0], 0x21),
      _mm256_permute2x128_si256(asFirst[0], asFirst[1], 0x21)};
  for (int k = 0; k < 2; ++k) {
    const __m256i pairs = _mm256_and_si256(_mm256_alignr_epi8(asFirst[k], before[k], 15),
                                           _mm256_shuffle_epi8(table(kSecondHigh), high[k]));
    const int at = 32 * k;
    wrong |= (~bits(_mm256_cmpeq_epi8(_mm256_and_si256(pairs, _mm256_set1_epi8(~kTwoConts)),
                                      _mm256_setzero_si256())) &
              0xFFFFFFFFULL)
             << at;
    twoConts |= bits(pairs) << at;
    // Signed: E0 and up are -32 to -1, F0 and up -16 to -1 (ASCII is greater still).
    third |= bits(_mm256_cmpgt_epi8(v[k], _mm256_set1_epi8(-33))) << at;
    fourth |= bits(_mm256_cmpgt_epi8(v[k], _mm256_set1_epi8(-17))) << at;
    ef |= bits(eq(v[k], '\xEF')) << at;
    bf |= bits(eq(v[k], '\xBF')) << at;
  }
  // A third byte comes two after a lead from E0 up, a fourth three after one from F0 up.
  wrong |= twoConts ^ ((third & nonAscii) << 2 | (fourth & nonAscii) << 3);
  // U+FFFE and U+FFFF: EF BF BE and EF BF BF.
  if ((ef & bf >> 1) != 0) {
    unsigned long long be = 0;
    for (int k = 0; k < 2; ++k) be |= bits(eq(v[k], '\xBE')) << 32 * k;
    wrong |= ef << 2 & bf << 1 & (be | bf);
  }
  if (wrong != 0 || badLast(block)) return 0;
  return nonAscii & ((2ULL << (span - 1)) - 1);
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
    span = spanOf(block);
    const unsigned long long whole = wholeByPairs(block, nonAscii, span);
    text &= ~whole;
    cdata &= ~whole;
    value &= ~whole;
  }
  *m = Masks{notName, nonAscii, text, cdata, value, span};
}

}  // namespace ostrevo::xml::internal
