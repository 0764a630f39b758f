#include "text/utf8.h"

namespace ostrevo::text {

Decoded decodeLastUtf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t end = s.size();
  if (p[end - 1] < 0x80) return {p[end - 1], 1, true};
  // Only the last four bytes can belong to the last character.
  const std::size_t lim = end >= 4 ? end - 4 : 0;
  std::size_t start = end - 1;
  while (start > lim && isContinuation(p[start])) --start;
  const Decoded d = decodeUtf8(p + start, end - start);
  if (!d.valid || start + static_cast<std::size_t>(d.len) != end)
    return {kReplacementChar, 1, false};
  return d;
}

}  // namespace ostrevo::text
