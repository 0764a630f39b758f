// What the matcher's tests and fuzzer share: the plain reading of a hit, written as simply as
// possible, and the hits of a text read the way the search reads a plain-text file.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "fs/file.h"
#include "match/matcher.h"
#include "memory_file.h"
#include "search/plain_text.h"
#include "text/case.h"
#include "text/utf8.h"

namespace ostrevo::test {

// text lower-cased one character at a time, and per byte of it where its character starts in
// text.
struct LowerCased {
  std::string text;
  std::vector<std::size_t> origin;
};

inline LowerCased lowerCaseByCharacter(std::string_view text) {
  LowerCased l;
  for (std::size_t i = 0; i < text.size();) {
    const text::Decoded d = text::decodeUtf8(text.substr(i));
    const std::size_t before = l.text.size();
    text::appendUtf8(l.text, d.valid ? text::simpleLower(d.cp) : text::kReplacementChar);
    l.origin.insert(l.origin.end(), l.text.size() - before, i);
    i += static_cast<std::size_t>(d.len);
  }
  return l;
}

// The plain reading of a hit: lower-case the whole text, then at each step the earliest place
// where any keyword occurs, one byte past the last hit; each hit is reported at the start, in
// the text, of the character that lower-cased to where it was found.
inline std::vector<std::size_t> referenceHits(std::string_view text,
                                              const std::vector<std::string>& keywords,
                                              std::size_t limit) {
  const LowerCased lower = lowerCaseByCharacter(text);
  const std::string_view l = lower.text;
  std::vector<std::size_t> hits;
  std::size_t from = 0;
  while (hits.size() < limit) {
    std::size_t best = std::string_view::npos;
    for (const std::string& k : keywords) best = std::min(best, l.find(k, from));
    if (best == std::string_view::npos) break;
    hits.push_back(lower.origin[best]);
    from = best + 1;
  }
  return hits;
}

// The hits the search finds in a plain-text file holding text, read in pieces of pieceBytes.
inline std::vector<std::size_t> streamedHits(match::Matcher& matcher, std::string_view text,
                                             std::size_t limit, std::size_t pieceBytes) {
  fs::PrefixReader reader;
  const MemoryFile file{text};
  matcher.start(limit);
  return matcher.finish(readPlainText(file, reader, matcher, pieceBytes));
}

}  // namespace ostrevo::test
