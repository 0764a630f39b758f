// UTF-8 decoding and encoding.
//
// Text in this program is a byte string that is expected to be UTF-8 but never validated.
// Decoding is strict (no overlong forms, no surrogates, nothing above U+10FFFF); a byte that
// does not start a valid sequence decodes as U+FFFD with length 1, so invalid input is always
// consumed one byte at a time. A properly encoded U+FFFD decodes as valid with length 3.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ostrevo::text {

inline constexpr char32_t kReplacementChar = 0xFFFD;

struct Decoded {
  char32_t cp;  // the character, or U+FFFD when !valid
  int len;      // bytes consumed: 1..4 (1 when !valid)
  bool valid;
};

// Decodes the character that starts at s[0]. Requires n > 0.
Decoded decodeUtf8(const unsigned char* s, std::size_t n);
inline Decoded decodeUtf8(std::string_view s) {
  return decodeUtf8(reinterpret_cast<const unsigned char*>(s.data()), s.size());
}

// Decodes the last character of s: the nearest byte within the last four that is not a
// continuation byte must start a valid sequence ending exactly at the end of s; otherwise
// {U+FFFD, 1, false}. Requires !s.empty().
Decoded decodeLastUtf8(std::string_view s);

// Appends the UTF-8 encoding of cp (cp must be a Unicode scalar value).
void appendUtf8(std::string& out, char32_t cp);

}  // namespace ostrevo::text
