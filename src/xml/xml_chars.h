// Character classes of XML 1.0 (fifth edition) over UTF-8, and the loops that skip runs of
// ordinary characters. Private to the XML reader.
//
// ASCII bytes are classed by one table; anything from 0x80 up takes the slow path: it is
// decoded strictly (no overlong forms, surrogates or values above U+10FFFF) and must be an
// XML Char, which among valid UTF-8 leaves out only U+FFFE and U+FFFF.
#pragma once

#include <emmintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace ostrevo::xml {

enum : std::uint16_t {
  kNameStart = 1 << 0,
  kNameChar = 1 << 1,
  kSpace = 1 << 2,
  kChar = 1 << 3,          // an XML Char
  kTextPlain = 1 << 4,     // taken as it is in character data: not < & ] CR
  kCDataPlain = 1 << 5,    // in a CDATA section: not ] CR
  kValuePlain = 1 << 6,    // in an attribute value: not " ' < &
  kCommentPlain = 1 << 7,  // not -
  kPiPlain = 1 << 8,       // not ?
  kPubid = 1 << 9,         // PubidChar
};

constexpr std::array<std::uint16_t, 256> makeAsciiClasses() {
  std::array<std::uint16_t, 256> t{};
  for (int c = 0; c < 128; ++c) {
    std::uint16_t v = 0;
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    if (letter || c == '_' || c == ':') v |= kNameStart | kNameChar;
    if (digit || c == '-' || c == '.') v |= kNameChar;
    const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r';
    if (space) v |= kSpace;
    if (space || c >= 0x20) {
      v |= kChar | kTextPlain | kCDataPlain | kValuePlain | kCommentPlain | kPiPlain;
      if (c == '<' || c == '&' || c == ']' || c == '\r') v &= ~kTextPlain;
      if (c == ']' || c == '\r') v &= ~kCDataPlain;
      if (c == '"' || c == '\'' || c == '<' || c == '&') v &= ~kValuePlain;
      if (c == '-') v &= ~kCommentPlain;
      if (c == '?') v &= ~kPiPlain;
    }
    const char* pubidPunct = "-'()+,./:=?;!*#@$_%";
    bool pubid = letter || digit || c == ' ' || c == '\r' || c == '\n';
    for (const char* q = pubidPunct; *q != '\0'; ++q) pubid = pubid || c == *q;
    if (pubid) v |= kPubid;
    t[c] = v;
  }
  return t;
}

inline constexpr std::array<std::uint16_t, 256> kClass = makeAsciiClasses();

inline unsigned char byteAt(const char* p) { return static_cast<unsigned char>(*p); }
inline bool is(const char* p, std::uint16_t cls) { return (kClass[byteAt(p)] & cls) != 0; }

// Length of the UTF-8 sequence a lead byte announces; 0 for a byte that cannot lead one.
inline int sequenceLength(unsigned char b) {
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

// Length of the non-ASCII XML character at p, its code point in *cp; 0 when the bytes are not
// one (bad UTF-8, cut off by end, or U+FFFE/U+FFFF).
inline int charLength(const char* p, const char* end, char32_t* cp) {
  const unsigned char b0 = byteAt(p);
  const int len = sequenceLength(b0);
  if (len < 2 || end - p < len) return 0;
  // The lead byte narrows the second byte's range: that rejects overlong forms (E0, F0),
  // surrogates (ED) and values above U+10FFFF (F4).
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 == 0xE0) lo = 0xA0;
  if (b0 == 0xED) hi = 0x9F;
  if (b0 == 0xF0) lo = 0x90;
  if (b0 == 0xF4) hi = 0x8F;
  const unsigned char b1 = byteAt(p + 1);
  if (b1 < lo || b1 > hi) return 0;
  char32_t c = b0 & (0x7F >> len);
  c = (c << 6) | (b1 & 0x3F);
  for (int i = 2; i < len; ++i) {
    const unsigned char b = byteAt(p + i);
    if ((b & 0xC0) != 0x80) return 0;
    c = (c << 6) | (b & 0x3F);
  }
  if (c == 0xFFFE || c == 0xFFFF) return 0;
  *cp = c;
  return len;
}

// Skips consecutive non-ASCII XML characters; returns the first byte not taken.
inline const char* skipNonAscii(const char* p, const char* end) {
  char32_t cp;
  while (p != end && byteAt(p) >= 0x80) {
    const int n = charLength(p, end, &cp);
    if (n == 0) break;
    p += n;
  }
  return p;
}

// Writes the UTF-8 form of the scalar value c to out; returns its length.
inline int encodeUtf8(char32_t c, char* out) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (c >> 18));
  out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

inline bool isXmlChar(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// The non-ASCII part of NameStartChar and NameChar.
inline bool isNameStartCp(char32_t c) {
  return (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
         (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || c == 0x200C || c == 0x200D ||
         (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) ||
         (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
         (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}
inline bool isNameCp(char32_t c) {
  return isNameStartCp(c) || c == 0xB7 || (c >= 0x300 && c <= 0x36F) || c == 0x203F || c == 0x2040;
}

// Bit i set where byte i of v is not an ASCII name character ([A-Za-z0-9._:-]). One pass
// over 16 bytes costs less than the mispredicted exit of a byte loop at a name's end.
inline unsigned notAsciiName(__m128i v) {
  // Signed compares: bytes from 0x80 up are negative and fall in no range.
  auto within = [](__m128i x, char lo, char hi) {
    return _mm_andnot_si128(
        _mm_or_si128(_mm_cmplt_epi8(x, _mm_set1_epi8(lo)), _mm_cmpgt_epi8(x, _mm_set1_epi8(hi))),
        _mm_set1_epi8(-1));
  };
  const __m128i letter = within(_mm_or_si128(v, _mm_set1_epi8(0x20)), 'a', 'z');
  // '-', '.', the digits and ':' are one range but for '/'.
  const __m128i dashToColon =
      _mm_andnot_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('/')), within(v, '-', ':'));
  const __m128i name =
      _mm_or_si128(_mm_or_si128(letter, dashToColon), _mm_cmpeq_epi8(v, _mm_set1_epi8('_')));
  return ~static_cast<unsigned>(_mm_movemask_epi8(name)) & 0xFFFF;
}

// Skips name characters from p; `first` when p is where the name starts. Stops at the first
// byte that cannot continue the name, without judging it: whoever reads on decides whether it
// is allowed there.
inline const char* skipName(const char* p, const char* end, bool first) {
  char32_t cp;
  if (first && p != end) {
    if (byteAt(p) < 0x80) {
      if (!is(p, kNameStart)) return p;
      ++p;
    } else {
      const int n = charLength(p, end, &cp);
      if (n == 0 || !isNameStartCp(cp)) return p;
      p += n;
    }
  }
  for (;;) {
    if (end - p >= 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const unsigned stop = notAsciiName(v);
      if (stop == 0) {
        p += 16;
        continue;
      }
      // Whether the stop is a non-ASCII byte comes from the same register: reading the byte
      // back would wait for the address.
      const int at = __builtin_ctz(stop);
      p += at;
      if ((_mm_movemask_epi8(v) >> at & 1) == 0) return p;
    } else {
      while (p != end && is(p, kNameChar)) ++p;
      if (p == end || byteAt(p) < 0x80) return p;
    }
    const int n = charLength(p, end, &cp);
    if (n == 0 || !isNameCp(cp)) return p;
    p += n;
  }
}

// Skips the ordinary part of an attribute value: stops at a quote, '<', '&', a control
// character (TAB, LF and CR included, for the caller to let through), a non-ASCII byte or end.
inline const char* skipValue(const char* p, const char* end) {
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i stop = _mm_cmplt_epi8(v, _mm_set1_epi8(0x20));
    stop = _mm_or_si128(stop, _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')),
                                           _mm_cmpeq_epi8(v, _mm_set1_epi8('\''))));
    stop = _mm_or_si128(stop, _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('<')),
                                           _mm_cmpeq_epi8(v, _mm_set1_epi8('&'))));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(stop));
    if (mask != 0) return p + __builtin_ctz(mask);
    p += 16;
  }
  while (p != end && is(p, kValuePlain)) ++p;
  return p;
}

// Skips ordinary character data: stops at the first byte that needs a look (< & ] CR, a
// control character, a non-ASCII byte) or at end. In a CDATA section < and & are ordinary.
template <bool kInCData>
inline const char* skipPlainText(const char* p, const char* end) {
  const __m128i below = _mm_set1_epi8(0x20);
  const __m128i tab = _mm_set1_epi8('\t');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i bracket = _mm_set1_epi8(']');
  const __m128i lt = _mm_set1_epi8('<');
  const __m128i amp = _mm_set1_epi8('&');
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Signed: bytes from 0x80 up are negative, so one compare catches them and the controls.
    __m128i stop = _mm_cmplt_epi8(v, below);
    stop = _mm_andnot_si128(_mm_or_si128(_mm_cmpeq_epi8(v, tab), _mm_cmpeq_epi8(v, lf)), stop);
    stop = _mm_or_si128(stop, _mm_cmpeq_epi8(v, bracket));
    if (!kInCData) {
      stop = _mm_or_si128(stop, _mm_or_si128(_mm_cmpeq_epi8(v, lt), _mm_cmpeq_epi8(v, amp)));
    }
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(stop));
    if (mask != 0) return p + __builtin_ctz(mask);
    p += 16;
  }
  const std::uint16_t plain = kInCData ? kCDataPlain : kTextPlain;
  while (p != end && is(p, plain)) ++p;
  return p;
}

// Skips bytes of class cls one at a time: for the short runs of markup.
inline const char* skipClass(const char* p, const char* end, std::uint16_t cls) {
  while (p != end && is(p, cls)) ++p;
  return p;
}

// Bytes at the end of [p, end) that begin a UTF-8 sequence the next piece may complete.
inline std::size_t incompleteTail(const char* p, const char* end) {
  const std::size_t n = static_cast<std::size_t>(end - p);
  for (std::size_t j = 1; j <= 3 && j <= n; ++j) {
    const unsigned char b = byteAt(end - j);
    if (b < 0x80) return 0;
    if (b >= 0xC0) return static_cast<std::size_t>(sequenceLength(b)) > j ? j : 0;
  }
  return 0;
}

}  // namespace ostrevo::xml
