// Fast search for several fixed byte strings at once.
//
// Made once per search and used on every file. A pattern is exact, or folds ASCII case: then
// each of its ASCII letters matches itself in either case, and every other byte only itself.
//
// The time of a search is linear in the text whatever the patterns, and making a Finder is
// linear in their total length. A few patterns are looked for in blocks of 16 or 32 starting
// places: a place is a candidate for a pattern where two of its bytes stand, the two that are
// rarest in the text people search (a pair far rarer than the first byte alone, which in
// Chinese text is the lead byte of thousands of characters), or, for three patterns or more,
// where their first two bytes may stand. Candidates are compared with the pattern, and once
// comparing has cost more than a few bytes per byte of text (a long pattern that nearly
// matches everywhere), the rest of the text goes to the automaton. Many patterns go to the
// automaton from the start: a trie of all of them with failure links, one step per byte.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "match/internal/finder_automaton.h"
#include "match/internal/finder_scan.h"

namespace ostrevo::match {

class Finder {
 public:
  enum Mode { kExact, kFoldAsciiCase };

  struct Needle {
    std::string bytes;
    Mode mode;
  };

  struct Match {
    std::size_t offset;   // npos when nothing was found
    std::size_t pattern;  // index of the pattern found there (the first such one)
  };

  // How find looks; kChosen is what the patterns and the processor call for.
  enum class Strategy { kChosen, kSse2Blocks, kAvx2Pairs, kAvx2Nibbles, kAutomaton };

  Finder() = default;
  // The patterns in order: a pattern's index is its place in the list.
  Finder(const std::vector<std::string>& patterns, Mode mode);
  explicit Finder(const std::vector<Needle>& needles);
  // Moving keeps the patterns where they are; a copy would not, so there is none.
  Finder(Finder&&) = default;
  Finder& operator=(Finder&&) = default;
  Finder(const Finder&) = delete;
  Finder& operator=(const Finder&) = delete;

  // The first offset at or after from where some pattern occurs in haystack, and the lowest
  // index of a pattern that occurs there. An empty pattern occurs at from (when from <=
  // haystack.size()).
  Match find(std::string_view haystack, std::size_t from) const;

  std::size_t size() const { return count_; }

  // For tests and comparisons. useStrategy makes find look that way; false, changing nothing,
  // when the processor, as cpu::level() tells, cannot (AVX2) or the patterns are too many for
  // the block loops.
  // allowComparing sets what comparing candidates may cost before the automaton takes over.
  bool useStrategy(Strategy strategy);
  void allowComparing(std::size_t bytesPerByte, std::size_t bytesBesides);

 private:
  struct Pattern {
    std::string bytes;
    std::string fold;   // per byte: 0x20 where a capital matches too, else 0
    std::string splat;  // probe1's byte, its fold, probe2's byte, its fold: 32 copies each
    std::size_t probe1 = 0, probe2 = 0;
  };

  Match findNonEmpty(std::string_view haystack, std::size_t from) const;
  Match findByAutomaton(std::string_view haystack, std::size_t from) const;
  void addToBuckets(const Pattern& p, std::size_t bucket);

  std::size_t count_ = 0;
  std::size_t firstEmpty_ = std::string_view::npos;  // index of the first empty pattern
  std::size_t longest_ = 0;
  Strategy chosen_ = Strategy::kAutomaton;
  Strategy strategy_ = Strategy::kAutomaton;
  std::size_t allowedPerByte_ = 4;
  std::size_t allowedBesides_ = 4096;

  // The block loops' view of the non-empty patterns, kept while they are few.
  std::vector<Pattern> patterns_;
  std::vector<std::size_t> indexOf_;  // each one's index among all the patterns
  std::vector<internal::Pattern> views_;
  internal::BucketTables buckets_{};

  // Patterns whose letters fold, and those whose letters are exact (each with the patterns
  // without letters when the other is not needed).
  internal::Automaton folding_;
  internal::Automaton exact_;
};

}  // namespace ostrevo::match
