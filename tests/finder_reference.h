// The plain reading of what match::Finder::find answers, for the tests and the fuzzer to hold it
// to: each pattern looked for on its own, the earliest offset kept, the lowest index there.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "match/finder.h"

namespace ostrevo::test {

inline std::string asciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
  }
  return out;
}

inline match::Finder::Match referenceFind(std::string_view hay,
                                          const std::vector<match::Finder::Needle>& needles,
                                          std::size_t from) {
  const std::string folded = asciiLower(hay);
  match::Finder::Match best{std::string_view::npos, 0};
  if (from > hay.size()) return best;
  for (std::size_t k = 0; k < needles.size(); ++k) {
    const bool folds = needles[k].mode == match::Finder::kFoldAsciiCase;
    const std::string_view in = folds ? std::string_view(folded) : hay;
    const std::size_t at = in.find(folds ? asciiLower(needles[k].bytes) : needles[k].bytes, from);
    if (at < best.offset) best = {at, k};
  }
  return best;
}

}  // namespace ostrevo::test
