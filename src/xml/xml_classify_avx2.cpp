// Built with -mavx2; runs only where the processor reports AVX2. A block is two registers of
// 32 bytes.
#include <immintrin.h>

#include "xml/internal/xml_classify.h"
#include "xml/internal/xml_classify_impl.h"

namespace ostrevo::xml::internal {
namespace {

__m256i equal(__m256i v, char c) { return _mm256_cmpeq_epi8(v, _mm256_set1_epi8(c)); }
__m256i any(__m256i a, __m256i b) { return _mm256_or_si256(a, b); }
Bits bits(__m256i v) { return static_cast<Bits>(static_cast<unsigned>(_mm256_movemask_epi8(v))); }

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

struct Avx2 {
  struct Block {
    __m256i v[2];
  };

  static Block load(const char* p) {
    return {{_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)),
             _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32))}};
  }
  static Masks stops(const Block& b) {
    Masks m{};
    for (int k = 0; k < 2; ++k) {
      const __m256i v = b.v[k];
      const __m256i below = _mm256_cmpgt_epi8(_mm256_set1_epi8(0x20), v);  // controls, non-ASCII
      const __m256i breaking = _mm256_andnot_si256(any(equal(v, '\t'), equal(v, '\n')), below);
      const __m256i markup = any(equal(v, '<'), equal(v, '&'));
      const __m256i bracket = equal(v, ']');
      const int at = 32 * k;
      m.notName |= (~bits(nameCharacters(v)) & 0xFFFFFFFFULL) << at;
      m.nonAscii |= bits(v) << at;
      m.text |= bits(any(any(breaking, markup), bracket)) << at;
      m.cdata |= bits(any(breaking, bracket)) << at;
      m.value |= bits(any(any(below, markup), any(equal(v, '"'), equal(v, '\'')))) << at;
    }
    return m;
  }
  static Bits eq(const Block& b, char c) {
    return bits(equal(b.v[0], c)) | bits(equal(b.v[1], c)) << 32;
  }
  static Bits above(const Block& b, char c) {
    const __m256i t = _mm256_set1_epi8(c);
    return bits(_mm256_cmpgt_epi8(b.v[0], t)) | bits(_mm256_cmpgt_epi8(b.v[1], t)) << 32;
  }
};

}  // namespace

void classifyAvx2(const char* block, const char* after, unsigned carry, Masks* m) {
  classifyWith<Avx2>(block, after, carry, m);
}

}  // namespace ostrevo::xml::internal
