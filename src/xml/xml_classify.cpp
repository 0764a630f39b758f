#include "xml/internal/xml_classify.h"

#include "xml/internal/xml_chars.h"
#include "xml/internal/xml_simd.h"

namespace ostrevo::xml::internal {
namespace {

// Whether the n bytes at p (fewer than their lead announces) may start an XML character: a
// lead byte, then continuation bytes, the second in the lead's range.
bool validStart(const char* p, int n) {
  const unsigned char b0 = byteAt(p);
  if (sequenceLength(b0) < 2) return false;
  for (int i = 1; i < n; ++i) {
    if ((byteAt(p + i) & 0xC0) != 0x80) return false;
  }
  if (n < 2) return true;
  const unsigned char b1 = byteAt(p + 1);
  return !(b0 == 0xE0 && b1 < 0xA0) && !(b0 == 0xED && b1 > 0x9F) && !(b0 == 0xF0 && b1 < 0x90) &&
         !(b0 == 0xF4 && b1 > 0x8F);
}

// The rule of xml_classify.h, one character at a time.
unsigned long long plainWholeCharacters(const char* block) {
  unsigned long long whole = 0;
  char32_t cp;
  for (int i = 0; i < 64;) {
    if (byteAt(block + i) < 0x80) {
      ++i;
      continue;
    }
    const int n = charLength(block + i, block + 64, &cp);
    if (n != 0) {
      whole |= ((1ULL << n) - 1) << i;
      i += n;
      continue;
    }
    const bool cutOff = i + sequenceLength(byteAt(block + i)) > 64;
    return cutOff && validStart(block + i, 64 - i) ? whole : 0;
  }
  return whole;
}

// The bytes of a block by what they may be in UTF-8, for the SSE2 classifier.
struct Utf8Bits {
  unsigned long long nonAscii;
  unsigned long long cont, lead2, lead3, lead4;  // 80-BF, C2-DF, E0-EF, F0-F4
  unsigned long long e0, ed, ef, f0, f4;         // leads whose second byte has a narrower range
  unsigned long long cont8, cont9, contAB;       // 80-8F, 90-9F, A0-BF
  unsigned long long be, bf;
};

// The non-ASCII bytes that need no look, by the rule of xml_classify.h, the span given.
unsigned long long wholeCharacters(const Utf8Bits& u, unsigned span) {
  // Each lead claims the continuation bytes after it; every continuation byte must be claimed.
  const unsigned long long claimed =
      (u.lead2 | u.lead3 | u.lead4) << 1 | (u.lead3 | u.lead4) << 2 | u.lead4 << 3;
  const unsigned long long badLead = u.nonAscii & ~(u.cont | u.lead2 | u.lead3 | u.lead4);
  // Overlong forms, surrogates and values above U+10FFFF, told by the second byte.
  const unsigned long long badSecond = (u.e0 << 1 & (u.cont8 | u.cont9)) | (u.ed << 1 & u.contAB) |
                                       (u.f0 << 1 & u.cont8) | (u.f4 << 1 & (u.cont9 | u.contAB));
  const unsigned long long notXmlChar = u.ef << 2 & u.bf << 1 & (u.be | u.bf);  // U+FFFE, U+FFFF
  if (claimed != u.cont || (badLead | badSecond | notXmlChar) != 0) return 0;
  // The bytes before the span (61 to 64 of them), with no branch: in Chinese text two blocks
  // in three end inside a character, as chance has it.
  return u.nonAscii & ((2ULL << (span - 1)) - 1);
}

}  // namespace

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
  const unsigned long long whole = plainWholeCharacters(block);
  m->text &= ~whole;
  m->cdata &= ~whole;
  m->value &= ~whole;
  m->span = 64;
  for (int i = 61; i < 64; ++i) {
    const int n = sequenceLength(byteAt(block + i));
    if (n > 1 && i + n > 64) {
      m->span = static_cast<unsigned>(i);
      break;
    }
  }
}

void classifySse2(const char* block, Masks* m) {
  using namespace simd;
  unsigned long long notName = 0, nonAscii = 0, text = 0, cdata = 0, value = 0;
  unsigned span = 64;
  for (int k = 0; k < 4; ++k) {
    const __m128i v =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + std::ptrdiff_t{16} * k));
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
  if (nonAscii != 0) {
    Utf8Bits u{};
    // Overlong forms, surrogates and values above U+10FFFF start with E0, ED, F0 or F4, and
    // U+FFFE and U+FFFF with EF BF: a block with none of these (most text) needs no look at
    // the second bytes. (BF alone is no sign: it is in one Chinese character of thirty.)
    unsigned long long rare = 0;
    for (int k = 0; k < 4; ++k) {
      const __m128i v =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + std::ptrdiff_t{16} * k));
      const int at = 16 * k;
      // Signed: 0x80 is -128, 0xC0 is -64, 0xFF is -1.
      u.cont |= bits(_mm_cmplt_epi8(v, _mm_set1_epi8(-64))) << at;
      u.lead2 |= bits(within(v, -62, -33)) << at;
      u.lead3 |= bits(within(v, -32, -17)) << at;
      u.lead4 |= bits(within(v, -16, -12)) << at;
      rare |= bits(any(any(eq(v, '\xE0'), eq(v, '\xED')), any(eq(v, '\xF0'), eq(v, '\xF4')))) << at;
      u.ef |= bits(eq(v, '\xEF')) << at;
      u.bf |= bits(eq(v, '\xBF')) << at;
    }
    rare |= u.ef & u.bf >> 1;
    for (int k = 0; rare != 0 && k < 4; ++k) {
      const __m128i v =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + std::ptrdiff_t{16} * k));
      const int at = 16 * k;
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
    span = spanOf(block);
    const unsigned long long whole = wholeCharacters(u, span);
    text &= ~whole;
    cdata &= ~whole;
    value &= ~whole;
  }
  *m = Masks{notName, nonAscii, text, cdata, value, span};
}

}  // namespace ostrevo::xml::internal
