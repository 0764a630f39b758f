// UTF-8 for the XML reader: the one place that decodes and encodes it. Private to the reader.
#pragma once

#include <cstddef>

namespace ostrevo::xml {

inline unsigned char byteAt(const char* p) { return static_cast<unsigned char>(*p); }

// Length of the UTF-8 sequence a lead byte announces; 0 for a byte that cannot lead one.
inline int sequenceLength(unsigned char b) {
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

// Decodes the multi-byte sequence at p into *cp and returns its length; 0 when the bytes are
// not one valid sequence (an ASCII byte, a bad lead or continuation byte, an overlong form, a
// surrogate, a value above U+10FFFF, or a sequence cut off by end).
inline int decodeUtf8(const char* p, const char* end, char32_t* cp) {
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
  *cp = c;
  return len;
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
