// Character classes of XML 1.0 (fifth edition) over UTF-8. Private to the XML reader.
//
// ASCII bytes are classed by one table; anything from 0x80 up takes the slow path: it is
// decoded strictly (no overlong forms, surrogates or values above U+10FFFF) and must be an
// XML Char, which among valid UTF-8 leaves out only U+FFFE and U+FFFF.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "xml/internal/xml_utf8.h"

namespace ostrevo::xml::internal {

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

inline bool is(const char* p, std::uint16_t cls) { return (kClass[byteAt(p)] & cls) != 0; }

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

// Length of the non-ASCII XML character at p, its code point in *cp; 0 when the bytes are not
// one (bad UTF-8, cut off by end, or U+FFFE/U+FFFF).
inline int charLength(const char* p, const char* end, char32_t* cp) {
  const int len = decodeUtf8(p, end, cp);
  return len != 0 && isXmlChar(*cp) ? len : 0;
}

// Skips consecutive non-ASCII XML characters; returns the first byte not taken.
inline const char* skipNonAscii(const char* p, const char* end) {
  char32_t cp;
  while (p != end && byteAt(p) >= 0x80) {
    // Most non-ASCII text is three bytes a character (CJK): E1-EC with two continuation bytes
    // is always an XML character.
    if (end - p >= 3 && byteAt(p) >= 0xE1 && byteAt(p) <= 0xEC && (byteAt(p + 1) & 0xC0) == 0x80 &&
        (byteAt(p + 2) & 0xC0) == 0x80) {
      p += 3;
      continue;
    }
    const int n = charLength(p, end, &cp);
    if (n == 0) break;
    p += n;
  }
  return p;
}

// Skips bytes of class cls one at a time: for the short runs of markup.
inline const char* skipClass(const char* p, const char* end, std::uint16_t cls) {
  while (p != end && is(p, cls)) ++p;
  return p;
}

}  // namespace ostrevo::xml::internal
