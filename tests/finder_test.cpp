#include "search/finder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace ostrevo {
namespace {

std::string asciiLower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
  }
  return s;
}

// The finder must agree with plain library searches everywhere, including near the ends of
// the haystack where the block loop hands over to the byte loop.
TEST(FinderTest, AgreesWithStringFindOnRandomText) {
  std::mt19937 rng(7);
  const std::string alphabet = "abAB\xE8\x9D{[";  // few letters, so that near-misses abound
  auto randomText = [&](std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s.push_back(alphabet[rng() % alphabet.size()]);
    return s;
  };
  for (int round = 0; round < 6000; ++round) {
    const std::string hay = randomText(rng() % 200);
    const bool baseline = round % 2 == 1;
    const std::string folded = asciiLower(hay);
    std::vector<std::string> patterns;
    std::vector<bool> folds;
    Finder finder;
    if (baseline) finder.useBaselineBlocks();
    for (std::size_t k = 0, count = 1 + rng() % 10; k < count; ++k) {
      const bool fold = rng() % 2 == 0;
      std::string p = randomText(1 + rng() % 6);
      if (fold) p = asciiLower(p);
      patterns.push_back(p);
      folds.push_back(fold);
      finder.add(p, fold ? Finder::kFoldAsciiCase : Finder::kExact);
    }
    for (std::size_t from = 0; from <= hay.size() + 1; ++from) {
      std::size_t want = std::string::npos, which = 0;
      for (std::size_t k = 0; k < patterns.size(); ++k) {
        const std::size_t at = std::string_view(folds[k] ? folded : hay).find(patterns[k], from);
        if (at < want) {
          want = at;
          which = k;
        }
      }
      const Finder::Match got = finder.find(hay, from);
      ASSERT_EQ(got.offset, want) << "in '" << hay << "' from " << from << " baseline " << baseline;
      if (want != std::string::npos) {
        ASSERT_EQ(got.pattern, which);
      }
    }
  }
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
  EXPECT_EQ(finder.find("xxabc", 6).offset, std::string::npos);
  EXPECT_EQ(Finder().find("abc", 0).offset, std::string::npos);
}

}  // namespace
}  // namespace ostrevo
