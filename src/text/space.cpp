/*
 * Looks code points up in the ascending White_Space table and narrows a view from the front, then
 * the back, without copying text.
 */
#include "text/space.h"

#include "text/internal/unicode_tables.h"
#include "text/utf8.h"

namespace ostrevo::text {

bool isWhiteSpace(char32_t cp) {
  for (std::size_t i = 0; i < internal::kWhiteSpaceCount; ++i) {
    const internal::CodeRange& r = internal::kWhiteSpace[i];
    if (cp < r.first) return false;  // the ranges ascend
    if (cp <= r.last) return true;
  }
  return false;
}

std::string_view trimSpace(std::string_view s) {
  while (!s.empty()) {
    const Decoded d = decodeUtf8(s);
    if (!d.valid || !isWhiteSpace(d.cp)) break;
    s.remove_prefix(static_cast<std::size_t>(d.len));
  }
  // An all-blank s is already empty here, which matters because decodeLastUtf8 reads the last byte
  // unconditionally.
  while (!s.empty()) {
    const Decoded d = decodeLastUtf8(s);
    if (!d.valid || !isWhiteSpace(d.cp)) break;
    // Drops whole characters: three bytes for U+3000.
    s.remove_suffix(static_cast<std::size_t>(d.len));
  }
  return s;
}

}  // namespace ostrevo::text
