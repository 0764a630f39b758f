// Snippets: one line of text around a hit.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ostrevo {

// The bytes of text from 60 before position to 60 past position + keywordLength, clamped to
// the text, with line feeds turned into blanks, carriage returns removed, a character cut at
// either end dropped, and "…" at each end that cuts the text. A position past the end of the
// text gives an empty body.
std::string makeSnippet(std::string_view text, std::size_t position, std::size_t keywordLength);

// The longest prefix of text that does not end in the bytes of an incomplete or invalid
// UTF-8 character.
std::string_view fixUTF8(std::string_view text);

}  // namespace ostrevo
