/*
 * Cuts a window of bytes around a hit, flattens it to one line and trims broken characters from
 * its ends. Bounds are set on the original text, so dropped carriage returns shorten the body.
 */
#include "search/snippet.h"

#include <algorithm>

#include "text/utf8.h"

namespace ostrevo {
namespace {

constexpr std::size_t kContext = 60;
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // U+2026

}  // namespace

std::string_view fixUTF8(std::string_view text) {
  while (!text.empty()) {
    const text::Decoded last = text::decodeLastUtf8(text);
    if (last.valid || last.len > 1) return text;
    text.remove_suffix(1);
  }
  return text;
}

std::string makeSnippet(std::string_view text, std::size_t position, std::size_t keywordLength) {
  const std::size_t size = text.size();
  const std::size_t start = std::min(position > kContext ? position - kContext : 0, size);
  std::size_t end = size;
  // The first two tests keep the sum from wrapping on huge arguments. Position 100, keywordLength
  // 5 and size 1000 give the window 40 to 165.
  if (position < size && keywordLength < size && position + keywordLength + kContext < size) {
    end = position + keywordLength + kContext;
  }

  std::string body;
  body.reserve(end - start);
  for (std::size_t i = start; i < end; ++i) {
    const char c = text[i];
    if (c == '\n') {
      body.push_back(' ');
    } else if (c != '\r') {
      body.push_back(c);
    }
  }
  // A window that starts inside a character would show its stray tail bytes; drop them as
  // fixUTF8 drops a character cut at the end.
  std::size_t lead = 0;
  if (start > 0) {
    // A UTF-8 character has at most three continuation bytes, so no more are skipped.
    while (lead < 3 && lead < body.size() &&
           text::isContinuation(static_cast<unsigned char>(body[lead])))
      ++lead;
  }
  const std::string_view fixed = fixUTF8(std::string_view(body).substr(lead));

  std::string out;
  out.reserve(fixed.size() + 2 * kEllipsis.size());
  // The marks follow the window's bounds: bytes trimmed at the text's own end add none.
  if (start > 0) out += kEllipsis;
  out += fixed;
  if (end < size) out += kEllipsis;
  return out;
}

}  // namespace ostrevo
