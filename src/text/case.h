// Simple lower-case mapping of UTF-8 text.
//
// Each character is replaced by its Unicode simple lower-case mapping (one character to one
// character, independent of locale); each byte that is not part of a valid UTF-8 sequence
// becomes U+FFFD (three bytes). Pure ASCII only has A-Z changed. The result is always valid
// UTF-8, and its byte length may differ from the input's.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace ostrevo::text {

// The simple lower-case mapping of one code point (the code point itself when it has none).
char32_t simpleLower(char32_t cp);

// True when some character other than cp lower-cases to cp.
bool isLowerCaseTarget(char32_t cp);

// A character outside ASCII whose lower-case form is an ASCII letter.
struct LowerToAscii {
  char32_t from;
  char to;
};
// All of them (U+0130 to 'i' and U+212A to 'k' in Unicode 15), in ascending order of from.
std::span<const LowerToAscii> lowerToAscii();

// Lower-cases text into out (which is overwritten; its capacity is reused). Returns true when
// every character kept its byte length, so that offsets in out equal offsets in text.
bool toLowerInto(std::string_view text, std::string& out);

std::string toLower(std::string_view text);

// Maps offsets of character starts in toLower(text) back to the offset in text of the same
// character. Queries must come in non-decreasing order; each call resumes where the last one
// stopped, so a whole pass over the text costs one decode of it. An offset that is not a
// character start in the lower-cased text maps to the start of the character containing it;
// an offset at or past the end maps to text.size().
class LowerOffsetMapper {
 public:
  explicit LowerOffsetMapper(std::string_view text) : text_(text) {}
  std::size_t originalOffset(std::size_t lowerOffset);

 private:
  std::string_view text_;
  std::size_t orig_ = 0;   // offset in text of the next character to look at
  std::size_t lower_ = 0;  // offset of that character in the lower-cased text
};

}  // namespace ostrevo::text
