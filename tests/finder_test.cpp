#include "match/finder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "finder_reference.h"
#include "match/internal/finder_automaton.h"

namespace ostrevo::match {
namespace {

using test::referenceFind;
using Strategy = Finder::Strategy;

constexpr std::size_t npos = std::string::npos;
constexpr std::size_t kUnlimited = SIZE_MAX / 2;

// Each way find can look. "handing over" lets the block loops compare once or a few times and
// then leaves the rest to the automaton, as a long pattern that nearly matches everywhere does.
struct Way {
  const char* name;
  Strategy strategy;
  bool handsOver;
};
constexpr Way kWays[] = {
    {"sse2 blocks", Strategy::kSse2Blocks, false},
    {"avx2 pairs", Strategy::kAvx2Pairs, false},
    {"avx2 nibbles", Strategy::kAvx2Nibbles, false},
    {"automaton", Strategy::kAutomaton, false},
    {"sse2 blocks handing over", Strategy::kSse2Blocks, true},
    {"avx2 pairs handing over", Strategy::kAvx2Pairs, true},
    {"avx2 nibbles handing over", Strategy::kAvx2Nibbles, true},
    {"chosen", Strategy::kChosen, false},
};

// Sets the finder up for the way; false where it cannot look so (no AVX2, too many patterns).
bool lookThisWay(Finder& finder, const Way& way, std::size_t allowance) {
  if (!finder.useStrategy(way.strategy)) return false;
  if (way.strategy != Strategy::kChosen) {
    finder.allowComparing(0, way.handsOver ? allowance : kUnlimited);
  }
  return true;
}

// Checks every way against the reference from every place of hay.
void expectAllWaysAgree(const std::vector<Finder::Needle>& needles, std::string_view hay,
                        std::size_t allowance, const std::string& context) {
  std::vector<Finder::Match> want;
  for (std::size_t from = 0; from <= hay.size() + 1; ++from) {
    want.push_back(referenceFind(hay, needles, from));
  }
  for (const Way& way : kWays) {
    Finder finder(needles);
    if (!lookThisWay(finder, way, allowance)) continue;
    for (std::size_t from = 0; from <= hay.size() + 1; ++from) {
      const Finder::Match got = finder.find(hay, from);
      ASSERT_EQ(got.offset, want[from].offset) << way.name << " from " << from << context;
      if (got.offset != npos) {
        ASSERT_EQ(got.pattern, want[from].pattern) << way.name << " from " << from << context;
      }
    }
  }
}

std::string describe(const std::vector<Finder::Needle>& needles, std::string_view hay) {
  std::string s = "\npatterns:";
  for (const Finder::Needle& n : needles) {
    s += " '" + n.bytes + (n.mode == Finder::kFoldAsciiCase ? "'/fold" : "'");
  }
  return s + "\nhaystack: '" + std::string(hay) + "'";
}

// Patterns that overlap, prefix, suffix and contain each other, some repeated, some long and
// periodic, in both modes; and haystacks made of them and of their bytes, in either case.
class Generator {
 public:
  explicit Generator(unsigned seed) : rng_(seed) {}

  std::size_t below(std::size_t n) { return rng_() % n; }

  std::string randomBytes(std::size_t n) {
    static constexpr std::string_view kAlphabet = "abcAB\xE8\x9D{";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s.push_back(kAlphabet[below(kAlphabet.size())]);
    return s;
  }

  std::vector<Finder::Needle> needles(std::size_t count) {
    std::vector<Finder::Needle> out;
    for (std::size_t k = 0; k < count; ++k) {
      std::string p;
      const std::string_view earlier =
          out.empty() ? std::string_view() : std::string_view(out[below(out.size())].bytes);
      switch (out.empty() ? 0 : below(7)) {
        case 0:
          p = randomBytes(1 + below(6));
          break;
        case 1:  // a prefix
          p = earlier.substr(0, 1 + below(earlier.size()));
          break;
        case 2:  // a suffix
          p = earlier.substr(below(earlier.size()));
          break;
        case 3:  // inside
          p = earlier.substr(below(earlier.size()), 1 + below(3));
          break;
        case 4:  // holds it
          p = randomBytes(below(3)) + std::string(earlier) + randomBytes(below(3));
          break;
        case 5:  // the same again
          p = earlier;
          break;
        default:  // periodic, so that it nearly matches at many places
          for (std::size_t r = 1 + below(5); r > 0; --r) p += earlier.substr(0, 2);
          p += randomBytes(1);
          break;
      }
      out.push_back({p, below(2) == 0 ? Finder::kFoldAsciiCase : Finder::kExact});
    }
    return out;
  }

  std::string haystack(const std::vector<Finder::Needle>& needles, std::size_t parts) {
    std::string s;
    for (std::size_t i = 0; i < parts; ++i) {
      if (below(3) == 0) {
        s += randomBytes(1 + below(4));
        continue;
      }
      std::string piece = needles[below(needles.size())].bytes;
      for (char& c : piece) {
        if (c >= 'a' && c <= 'z' && below(3) == 0) c = static_cast<char>(c - 0x20);
      }
      // Cut short now and then: the near misses that candidates must reject.
      if (below(4) == 0 && !piece.empty()) piece.pop_back();
      s += piece;
    }
    return s;
  }

 private:
  std::mt19937 rng_;
};

TEST(FinderTest, EveryWayAgreesWithTheReferenceOnRandomPatterns) {
  Generator gen(7);
  std::string buffer;
  for (int round = 0; round < 3000; ++round) {
    const std::vector<Finder::Needle> needles = gen.needles(1 + gen.below(round % 4 == 0 ? 24 : 8));
    const std::string hay = gen.haystack(needles, gen.below(round % 10 == 0 ? 120 : 30));
    // At every alignment of the haystack's first byte to a 32-byte block.
    const std::size_t shift = static_cast<std::size_t>(round) % 32;
    buffer.assign(shift, '#');
    buffer += hay;
    const std::string_view shifted = std::string_view(buffer).substr(shift);
    expectAllWaysAgree(needles, shifted, gen.below(40), describe(needles, hay));
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// The cases that once cost time quadratic in the text, small, for what they find; the
// benchmark bench/keywords.sh times them at full size.
TEST(FinderTest, EveryWayAgreesOnPatternsThatNearlyMatchEverywhere) {
  std::string alphas;
  for (int i = 0; i < 20; ++i) alphas += "alpha";
  std::vector<Finder::Needle> manyAb;
  for (char c = 'a'; c <= 'z'; ++c) {
    for (char d = 'a'; d <= 'z'; d += 5)
      manyAb.push_back({std::string("ab") + c + d, Finder::kFoldAsciiCase});
  }
  std::string abab;
  for (int i = 0; i < 100; ++i) abab += "ab";
  struct Case {
    const char* name;
    std::vector<Finder::Needle> needles;
    std::string hay;
  };
  const std::vector<Case> cases = {
      {"a long pattern, one byte off at its end",
       {{alphas + "alpaa", Finder::kExact}},
       alphas + alphas + alphas},
      {"the same, found at the end",
       {{alphas + "alpaa", Finder::kFoldAsciiCase}},
       alphas + alphas + "ALPHA" + alphas + "alpaa"},
      {"long patterns that hold each other",
       {{alphas + "x", Finder::kExact},
        {alphas.substr(5) + "alpx", Finder::kExact},
        {"alphaalphax", Finder::kExact}},
       alphas + alphas + "alphax"},
      {"many patterns beginning alike", manyAb, abab + "abz" + abab + "abzk"},
  };
  for (const Case& c : cases) {
    for (std::size_t allowance : {std::size_t{0}, std::size_t{1000}}) {
      SCOPED_TRACE(c.name);
      expectAllWaysAgree(c.needles, c.hay, allowance, "");
    }
  }
}

// At one starting place, the pattern listed first wins, even one that ends later.
TEST(FinderTest, LowestIndexWinsAmongPatternsStartingAtTheSamePlace) {
  struct Case {
    std::vector<std::string> patterns;
    std::string hay;
    std::size_t offset, pattern;
  };
  const std::vector<Case> cases = {
      {{"abcdef", "cd"}, "xxabcdefxx", 2, 0}, {{"cd", "abcdef"}, "xxabcdefxx", 2, 1},
      {{"abcd", "ab"}, "abcd", 0, 0},         {{"ab", "abcd"}, "abcd", 0, 0},
      {{"abcx", "bc", "ab"}, "abcd", 0, 2},   {{"b", "ab", "ab"}, "xab", 1, 1},
      {{"abcde", "bcd", "c"}, "abcdx", 1, 1},
  };
  for (const Case& c : cases) {
    std::vector<Finder::Needle> needles;
    for (const std::string& p : c.patterns) needles.push_back({p, Finder::kExact});
    for (const Way& way : kWays) {
      Finder finder(needles);
      if (!lookThisWay(finder, way, 0)) continue;
      const Finder::Match got = finder.find(c.hay, 0);
      EXPECT_EQ(got.offset, c.offset) << way.name << " in " << c.hay;
      EXPECT_EQ(got.pattern, c.pattern) << way.name << " in " << c.hay;
    }
  }
}

// Many patterns, as the automaton takes them, with full rows for every state and with a full
// row for the start state only, so that the failure links are what the search follows.
TEST(FinderTest, AutomatonAgreesWithTheReferenceWithAndWithoutFullRows) {
  Generator gen(23);
  for (int round = 0; round < 100; ++round) {
    const std::vector<Finder::Needle> needles = gen.needles(20 + gen.below(300));
    const bool folds = round % 2 == 0;
    std::vector<Finder::Needle> same;
    std::vector<internal::Automaton::Entry> entries;
    for (std::size_t k = 0; k < needles.size(); ++k) {
      same.push_back({needles[k].bytes, folds ? Finder::kFoldAsciiCase : Finder::kExact});
      entries.push_back({needles[k].bytes, k});
    }
    const std::string hay = gen.haystack(needles, 40);
    for (const std::size_t denseBytes : {std::size_t{0}, std::size_t{1} << 20}) {
      const internal::Automaton automaton(entries, folds, denseBytes);
      for (std::size_t from = 0; from <= hay.size(); ++from) {
        const Finder::Match want = referenceFind(hay, same, from);
        const internal::Automaton::Match got = automaton.find(hay.data(), hay.size(), from);
        ASSERT_EQ(got.offset, want.offset) << "full rows: " << denseBytes << describe(same, hay);
        if (want.offset != npos) {
          ASSERT_EQ(got.index, want.pattern) << describe(same, hay);
        }
      }
    }
  }
}

TEST(FinderTest, ChoosesTheAutomatonForManyPatterns) {
  std::vector<std::string> patterns;
  patterns.reserve(40);
  for (int i = 0; i < 40; ++i) patterns.push_back("k" + std::to_string(i));
  Finder finder(patterns, Finder::kExact);
  EXPECT_FALSE(finder.useStrategy(Strategy::kSse2Blocks));
  EXPECT_TRUE(finder.useStrategy(Strategy::kAutomaton));
  const Finder::Match m = finder.find("xxk39xk3", 0);
  EXPECT_EQ(m.offset, 2u);
  EXPECT_EQ(m.pattern, 3u);  // "k3" is listed before "k39"
}

TEST(FinderTest, FindsAcrossBlockEdges) {
  const std::string chinese = "\xE8\x9D\xB4\xE8\x9D\xB6\xE5\x85\xB0";
  const Finder finder({chinese}, Finder::kExact);
  const Finder folding({"x\xE8", "larkspur"}, Finder::kFoldAsciiCase);
  for (std::size_t pos = 0; pos < 70; ++pos) {
    std::string hay(100, 'y');
    hay.replace(pos, 9, chinese);
    EXPECT_EQ(finder.find(hay, 0).offset, pos);
    hay.replace(pos, 9, "LarkSPUR!");
    EXPECT_EQ(folding.find(hay, 0).offset, pos);
    EXPECT_EQ(folding.find(hay, 0).pattern, 1u);
  }
}

TEST(FinderTest, EmptyPatternIsFoundWhereTheSearchStarts) {
  const Finder finder({"abc", ""}, Finder::kExact);
  EXPECT_EQ(finder.find("xxabc", 2).offset, 2u);
  EXPECT_EQ(finder.find("xxabc", 2).pattern, 0u);  // "abc" starts there too, listed first
  EXPECT_EQ(finder.find("xxabc", 1).pattern, 1u);
  EXPECT_EQ(finder.find("xxabc", 6).offset, npos);
  EXPECT_EQ(Finder().find("abc", 0).offset, npos);
}

}  // namespace
}  // namespace ostrevo::match
