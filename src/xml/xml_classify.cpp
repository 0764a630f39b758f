#include <emmintrin.h>

#include "xml/xml_classify.h"

namespace ostrevo::xml {

void classifyPlain(const char* block, Masks* m) {
  *m = Masks{};
  for (int i = 0; i < 64; ++i) {
    const unsigned char c = static_cast<unsigned char>(block[i]);
    const unsigned long long bit = 1ULL << i;
    const bool name = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '.' || c == '_' || c == ':' || c == '-';
    const bool nonAscii = c >= 0x80;
    const bool control = c < 0x20;
    const bool lineBreaking = control && c != '\t' && c != '\n';  // CR and the rest
    if (!name) m->notName |= bit;
    if (nonAscii) m->nonAscii |= bit;
    if (nonAscii || lineBreaking || c == '<' || c == '&' || c == ']') m->text |= bit;
    if (nonAscii || lineBreaking || c == ']') m->cdata |= bit;
    if (nonAscii || control || c == '"' || c == '\'' || c == '<' || c == '&') m->value |= bit;
  }
}

namespace {

__m128i eq(__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); }
__m128i any(__m128i a, __m128i b) { return _mm_or_si128(a, b); }
// Signed compares: bytes from 0x80 up are negative, so they fall in no range of ASCII bytes
// and below every one.
__m128i within(__m128i v, char lo, char hi) {
  return _mm_andnot_si128(
      any(_mm_cmplt_epi8(v, _mm_set1_epi8(lo)), _mm_cmpgt_epi8(v, _mm_set1_epi8(hi))),
      _mm_set1_epi8(-1));
}
unsigned long long bits(__m128i v) {
  return static_cast<unsigned long long>(static_cast<unsigned>(_mm_movemask_epi8(v)));
}

}  // namespace

void classifySse2(const char* block, Masks* m) {
  unsigned long long notName = 0, nonAscii = 0, text = 0, cdata = 0, value = 0;
  for (int k = 0; k < 4; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * k));
    const __m128i below = _mm_cmplt_epi8(v, _mm_set1_epi8(0x20));  // controls and non-ASCII
    const __m128i breaking = _mm_andnot_si128(any(eq(v, '\t'), eq(v, '\n')), below);
    const __m128i markup = any(eq(v, '<'), eq(v, '&'));
    const __m128i bracket = eq(v, ']');
    // '-', '.', the digits and ':' are one range but for '/'.
    const __m128i name =
        any(any(within(_mm_or_si128(v, _mm_set1_epi8(0x20)), 'a', 'z'), eq(v, '_')),
            _mm_andnot_si128(eq(v, '/'), within(v, '-', ':')));
    const int at = 16 * k;
    notName |= (~bits(name) & 0xFFFF) << at;
    nonAscii |= bits(v) << at;
    text |= bits(any(any(breaking, markup), bracket)) << at;
    cdata |= bits(any(breaking, bracket)) << at;
    value |= bits(any(any(below, markup), any(eq(v, '"'), eq(v, '\'')))) << at;
  }
  *m = Masks{notName, nonAscii, text, cdata, value};
}

bool haveAvx2() {
  static const bool have = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return have;
}

}  // namespace ostrevo::xml
