// Fast search for several fixed byte strings at once.
//
// Made once per search and used on every file. A pattern is exact, or folds ASCII case: then
// its ASCII letters (given in lower case) also match their capitals, and every other byte
// only itself. One pass over the text serves all patterns, and a pattern's candidates are
// the places where both its first and its last byte stand: a pair far rarer in real text
// than the first byte alone, which in Chinese text is the lead byte of thousands of
// characters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "search/finder_scan.h"

namespace ostrevo {

class Finder {
 public:
  enum Mode { kExact, kFoldAsciiCase };

  struct Match {
    std::size_t offset;   // npos when nothing was found
    std::size_t pattern;  // index of the pattern found there (the first such one)
  };

  Finder() = default;
  Finder(const std::vector<std::string>& patterns, Mode mode);
  // Moving keeps the patterns where they are; a copy would not, so there is none.
  Finder(Finder&&) = default;
  Finder& operator=(Finder&&) = default;
  Finder(const Finder&) = delete;
  Finder& operator=(const Finder&) = delete;

  // Adds a pattern; its index is the number of patterns before it.
  void add(std::string pattern, Mode mode);

  // The first offset at or after from where some pattern occurs in haystack. An empty pattern
  // occurs at from (when from <= haystack.size()).
  Match find(std::string_view haystack, std::size_t from) const;

  std::size_t size() const { return patterns_.size(); }

  // Keeps to the SSE2 block loop that every x86-64 processor can run, even where a wider one
  // is there: for tests, and for comparing the two.
  void useBaselineBlocks() { baseline_ = true; }

 private:
  struct Pattern {
    std::string bytes;
    std::string fold;   // per byte: 0x20 where a capital matches too, else 0
    std::string splat;  // probe1's byte, its fold, probe2's byte, its fold: 32 copies each
    std::size_t probe1 = 0, probe2 = 0;
    bool folds = false;
  };

  void addToBuckets(const std::string& bytes, const std::string& fold, std::size_t bucket);

  std::vector<Pattern> patterns_;
  std::vector<scan::Pattern> views_;  // the patterns as the block loops take them
  scan::BucketTables buckets_{};
  std::size_t longest_ = 0;
  bool baseline_ = false;
};

}  // namespace ostrevo
