// The Unicode White_Space property and trimming by it.
#pragma once

#include <string_view>

namespace ostrevo::text {

// True for the characters that Unicode gives the White_Space property (tab, LF, VT, FF, CR,
// blank, U+0085, U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000).
bool isWhiteSpace(char32_t cp);

// s without the White_Space characters at both ends. Invalid UTF-8 is never white space, so
// trimming stops at it.
std::string_view trimSpace(std::string_view s);

}  // namespace ostrevo::text
