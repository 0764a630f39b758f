#include "search/finder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace ostrevo {
namespace {

// The finder must agree with the plain library search everywhere, including near the ends
// of the haystack where the block loop hands over to the byte loop.
TEST(FinderTest, AgreesWithStringFindOnRandomText) {
  std::mt19937 rng(7);
  const std::string alphabet = "ab\xE8\x9D";  // few letters, so that near-misses abound
  auto randomText = [&](std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s.push_back(alphabet[rng() % alphabet.size()]);
    return s;
  };
  for (int round = 0; round < 3000; ++round) {
    const std::string hay = randomText(rng() % 80);
    const std::string needle = randomText(rng() % 6);
    const Finder finder(needle);
    for (std::size_t from = 0; from <= hay.size() + 1; ++from) {
      ASSERT_EQ(finder.find(hay, from), std::string_view(hay).find(needle, from))
          << "needle '" << needle << "' in '" << hay << "' from " << from;
    }
  }
}

TEST(FinderTest, FindsAcrossBlockEdges) {
  for (std::size_t pos = 0; pos < 70; ++pos) {
    std::string hay(100, 'x');
    hay.replace(pos, 9, "\xE8\x9D\xB4\xE8\x9D\xB6\xE5\x85\xB0");
    EXPECT_EQ(Finder("\xE8\x9D\xB4\xE8\x9D\xB6\xE5\x85\xB0").find(hay, 0), pos);
    EXPECT_EQ(Finder("x\xE8").find(hay, 0), pos == 0 ? std::string::npos : pos - 1);
  }
}

}  // namespace
}  // namespace ostrevo
