// UTF-8 decoding and encoding, by the byte patterns, for all the program's text. (The XML
// reader's block classifiers check UTF-8 again, 64 bytes at a time in vector registers; their
// tests hold them to a byte-by-byte reading.)
//
// Text in this program is a byte string that is expected to be UTF-8 but never validated.
// Decoding is strict (no overlong forms, no surrogates, nothing above U+10FFFF); a byte that
// does not start a valid sequence decodes as U+FFFD with length 1, so invalid input is always
// consumed one byte at a time. A properly encoded U+FFFD decodes as valid with length 3.
//
// The small helpers are inline so that the hot loops of other modules (lower-casing, the XML
// reader) can use them without a call.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ostrevo::text {

inline constexpr char32_t kReplacementChar = 0xFFFD;

inline constexpr bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Length of the sequence a lead byte announces: 1 for ASCII, 2 to 4, and 0 for a byte that
// cannot start one (a continuation byte, C0, C1, F5 to FF).
inline constexpr int sequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Length of the UTF-8 form of cp.
inline constexpr int encodedLength(char32_t cp) {
  return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
}

// Writes the UTF-8 form of cp (at most U+10FFFF) to out, which has room for four bytes, and
// returns its length. A surrogate is written in the three-byte form like any other value: the
// Windows name conversion relies on that to carry a lone UTF-16 unit through.
inline int encodeUtf8(char32_t cp, char* out) {
  const int n = encodedLength(cp);
  if (n == 1) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  static constexpr unsigned char kLeadMark[5] = {0, 0, 0xC0, 0xE0, 0xF0};
  for (int i = n - 1; i > 0; --i) {
    out[i] = static_cast<char>(0x80 | (cp & 0x3F));
    cp >>= 6;
  }
  out[0] = static_cast<char>(kLeadMark[n] | cp);
  return n;
}

// Appends the UTF-8 form of cp to out.
inline void appendUtf8(std::string& out, char32_t cp) {
  char buf[4];
  out.append(buf, static_cast<std::size_t>(encodeUtf8(cp, buf)));
}

struct Decoded {
  char32_t cp;  // the character, or U+FFFD when !valid
  int len;      // bytes consumed: 1..4 (1 when !valid)
  bool valid;
};

// Decodes the character that starts at s[0]. Requires n > 0.
inline Decoded decodeUtf8(const unsigned char* s, std::size_t n) {
  constexpr Decoded kInvalid{kReplacementChar, 1, false};
  const unsigned char b0 = s[0];
  const int len = sequenceLength(b0);
  if (len == 1) return {b0, 1, true};
  if (len == 0 || n < static_cast<std::size_t>(len)) return kInvalid;
  // The lead byte narrows the range of the second byte: that is what rejects overlong forms
  // (E0, F0), surrogates (ED) and values above U+10FFFF (F4) before anything is decoded.
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 == 0xE0) lo = 0xA0;
  if (b0 == 0xED) hi = 0x9F;
  if (b0 == 0xF0) lo = 0x90;
  if (b0 == 0xF4) hi = 0x8F;
  if (s[1] < lo || s[1] > hi) return kInvalid;
  char32_t cp = b0 & (0x7F >> len);
  for (int i = 1; i < len; ++i) {
    if (!isContinuation(s[i])) return kInvalid;
    cp = (cp << 6) | (s[i] & 0x3F);
  }
  return {cp, len, true};
}
inline Decoded decodeUtf8(std::string_view s) {
  return decodeUtf8(reinterpret_cast<const unsigned char*>(s.data()), s.size());
}

// Decodes the last character of s: the nearest byte within the last four that is not a
// continuation byte must start a valid sequence ending exactly at the end of s; otherwise
// {U+FFFD, 1, false}. Requires !s.empty().
Decoded decodeLastUtf8(std::string_view s);

// How many bytes at the end of s (0 to 3) begin a character that more bytes could complete:
// what a reader of pieces holds back until the next piece.
inline std::size_t incompleteTail(std::string_view s) {
  const std::size_t n = s.size();
  for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
    const auto b = static_cast<unsigned char>(s[n - back]);
    if (isContinuation(b)) continue;
    return static_cast<std::size_t>(sequenceLength(b)) > back ? back : 0;
  }
  return 0;
}

}  // namespace ostrevo::text
