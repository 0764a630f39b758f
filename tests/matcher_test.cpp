#include "search/matcher.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "text/case.h"

namespace ostrevo {
namespace {

// The plain reading of a hit: search the lower-cased text, earliest keyword first, one byte
// past each hit, and map each hit back to the text.
std::vector<std::size_t> reference(std::string_view text, const std::vector<std::string>& keywords,
                                   std::size_t limit) {
  const std::string lower = text::toLower(text);
  std::vector<std::size_t> hits;
  std::size_t from = 0;
  while (hits.size() < limit && !keywords.empty()) {
    std::size_t best = std::string::npos;
    for (const std::string& k : keywords) best = std::min(best, lower.find(k, from));
    if (best == std::string::npos) break;
    hits.push_back(best);
    from = best + 1;
  }
  text::LowerOffsetMapper mapper(text);
  for (std::size_t& h : hits) h = mapper.originalOffset(h);
  return hits;
}

TEST(MatcherTest, AgreesWithSearchingTheLowerCasedText) {
  // Pieces chosen for what can go wrong: capitals, the two non-ASCII sources of 'i' and 'k',
  // accented letters, characters that change length, Chinese, invalid bytes, U+FFFD.
  const std::vector<std::string> pieces = {"a",
                                           "A",
                                           "i",
                                           "I",
                                           "k",
                                           "K",
                                           "\xC4\xB0",
                                           "\xE2\x84\xAA",
                                           "\xC3\xA9",
                                           "\xC3\x89",
                                           "\xC8\xBA",
                                           "\xE2\xB1\xA5",
                                           "\xE4\xB8\xAD",
                                           "\xE6\x96\x87",
                                           "\xFF",
                                           "\xE4\xB8",
                                           "\xEF\xBF\xBD",
                                           " ",
                                           "\n",
                                           "\xEF\xBC\xA1",
                                           "\xEF\xBD\x81"};
  std::mt19937 rng(11);
  auto randomText = [&](std::size_t parts) {
    std::string s;
    for (std::size_t i = 0; i < parts; ++i) s += pieces[rng() % pieces.size()];
    return s;
  };
  for (int round = 0; round < 4000; ++round) {
    std::vector<std::string> keywords;
    const std::size_t count = 1 + rng() % 3;
    for (std::size_t k = 0; k < count; ++k) {
      std::string kw = text::toLower(randomText(1 + rng() % 3));
      keywords.push_back(kw);
    }
    const std::string text = randomText(rng() % 60);
    Matcher matcher(keywords);
    for (std::size_t limit : {1u, 5u}) {
      const std::vector<std::size_t> want = reference(text, keywords, limit);
      ASSERT_EQ(matcher.findHits(text, limit), want) << "round " << round;
    }
  }
}

TEST(MatcherTest, NoKeywordsFindNothing) {
  Matcher matcher({});
  EXPECT_TRUE(matcher.findHits("anything", 5).empty());
}

}  // namespace
}  // namespace ostrevo
