/*
 * Marks the bytes of a 64-byte block that end runs, in a byte-at-a-time form and an SSE2 form that
 * must agree. The plain form first marks bytes by value, then clears the non-ASCII bytes of whole
 * characters from the text, cdata and value masks. A character may cross into the next block, so a
 * carry comes in and another goes out with the masks.
 */
#include <emmintrin.h>

#include "xml/internal/xml_chars.h"
#include "xml/internal/xml_classify.h"
#include "xml/internal/xml_classify_impl.h"
#include "xml/internal/xml_simd.h"

namespace ostrevo::xml::internal {
namespace {

// The rule of xml_classify.h, one character at a time: whether the block's non-ASCII bytes
// past the carry are whole characters, and then the carry out.
bool plainWholeCharacters(const char* block, const char* after, unsigned carry,
                          unsigned* carryOut) {
  // Room for a four-byte character that starts at byte 63; all three bytes of after are read,
  // whatever the block holds.
  char bytes[67];
  for (int i = 0; i < 64; ++i) bytes[i] = block[i];
  for (int i = 0; i < 3; ++i) bytes[64 + i] = after[i];
  char32_t cp;
  int i = static_cast<int>(carry);
  while (i < 64) {
    if (byteAt(bytes + i) < 0x80) {
      ++i;
      continue;
    }
    const int n = charLength(bytes + i, bytes + 67, &cp);
    if (n == 0) return false;
    // May step past 64: a three-byte character at byte 62 leaves i at 65, so the carry out is 1.
    i += n;
  }
  *carryOut = static_cast<unsigned>(i - 64);
  return true;
}

// SSE2: a block is four registers of 16 bytes.
struct Sse2 {
  struct Block {
    __m128i v[4];
  };

  static Block load(const char* p) {
    Block b;
    for (int k = 0; k < 4; ++k) b.v[k] = simd::load16(p + std::ptrdiff_t{16} * k);
    return b;
  }
  static Masks stops(const Block& b) {
    Masks m{};
    for (int k = 0; k < 4; ++k) {
      const __m128i v = b.v[k];
      // The compare is signed, so bytes from 0x80 up are negative and fall below 0x20.
      const __m128i below = _mm_cmplt_epi8(v, _mm_set1_epi8(0x20));  // controls and non-ASCII
      const __m128i breaking =
          _mm_andnot_si128(simd::any(simd::eq(v, '\t'), simd::eq(v, '\n')), below);
      const __m128i markup = simd::any(simd::eq(v, '<'), simd::eq(v, '&'));
      const __m128i bracket = simd::eq(v, ']');
      // '-', '.', the digits and ':' are one range but for '/'.
      const __m128i name = simd::any(
          simd::any(simd::within(_mm_or_si128(v, _mm_set1_epi8(0x20)), 'a', 'z'), simd::eq(v, '_')),
          _mm_andnot_si128(simd::eq(v, '/'), simd::within(v, '-', ':')));
      const int at = 16 * k;
      // The complement also sets bits above the low 16; unmasked, they would spill into later
      // bytes' places.
      m.notName |= (~simd::bits(name) & 0xFFFF) << at;
      m.nonAscii |= simd::bits(v) << at;
      m.text |= simd::bits(simd::any(simd::any(breaking, markup), bracket)) << at;
      m.cdata |= simd::bits(simd::any(breaking, bracket)) << at;
      m.value |= simd::bits(simd::any(simd::any(below, markup),
                                      simd::any(simd::eq(v, '"'), simd::eq(v, '\''))))
                 << at;
    }
    return m;
  }
  template <class F>
  static Bits each(const Block& b, F f) {
    Bits out = 0;
    // Byte 5 of register 2 lands at bit 37.
    for (int k = 0; k < 4; ++k) out |= simd::bits(f(b.v[k])) << (16 * k);
    return out;
  }
  static Bits eq(const Block& b, char c) {
    return each(b, [c](__m128i v) { return simd::eq(v, c); });
  }
  // Signed as well: for an ASCII c, bytes from 0x80 up are never above it.
  static Bits above(const Block& b, char c) {
    return each(b, [c](__m128i v) { return _mm_cmpgt_epi8(v, _mm_set1_epi8(c)); });
  }
};

}  // namespace

void classifyPlain(const char* block, const char* after, unsigned carry, Masks* m) {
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
  // After a bad sequence only the bytes under the carry are cleared, as they end a character from
  // the block before: carry 2 gives mask 3, bytes 0 and 1. The other non-ASCII bytes remain stops,
  // and m->carry is left as Masks{} set it.
  const unsigned long long whole = plainWholeCharacters(block, after, carry, &m->carry)
                                       ? m->nonAscii
                                       : m->nonAscii & ((1ULL << carry) - 1);
  m->text &= ~whole;
  m->cdata &= ~whole;
  m->value &= ~whole;
}

void classifySse2(const char* block, const char* after, unsigned carry, Masks* m) {
  classifyWith<Sse2>(block, after, carry, m);
}

}  // namespace ostrevo::xml::internal
