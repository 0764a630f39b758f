#include "match/matcher.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "matcher_check.h"
#include "search/plain_text.h"
#include "text/case.h"

namespace ostrevo::match {
namespace {

// The plain reading, after a check that lower-casing one character at a time gives what the
// program's lower-casing gives.
std::vector<std::size_t> reference(std::string_view text, const std::vector<std::string>& keywords,
                                   std::size_t limit) {
  EXPECT_EQ(test::lowerCaseByCharacter(text).text, text::toLower(text));
  return test::referenceHits(text, keywords, limit);
}

// A character as keywords hold it (lower case) and the ways a text may spell it.
struct Letter {
  std::string lower;
  std::vector<std::string> spellings;
};

// ASCII letters and Chinese can be looked for in the text as it stands; the rest make the
// matcher lower-case the whole text. U+0130 and U+212A give 'i' and 'k'; U+023A, U+1E9E and
// U+2126 change length when lower-cased; invalid bytes become U+FFFD.
const std::vector<Letter> kDirectLetters = {
    {"a", {"a", "A"}},
    {"b", {"b", "B"}},
    {"i", {"i", "I", "\xC4\xB0"}},
    {"k", {"k", "K", "\xE2\x84\xAA"}},
    {" ", {" ", "\n"}},
    {"\xE4\xB8\xAD", {"\xE4\xB8\xAD"}},
    {"\xE6\x96\x87", {"\xE6\x96\x87"}},
};
const std::vector<Letter> kOtherLetters = {
    {"\xC3\xA9", {"\xC3\xA9", "\xC3\x89"}},
    {"\xE2\xB1\xA5", {"\xE2\xB1\xA5", "\xC8\xBA"}},
    {"\xC3\x9F", {"\xC3\x9F", "\xE1\xBA\x9E"}},
    {"\xCF\x89", {"\xCF\x89", "\xCE\xA9", "\xE2\x84\xA6"}},
    {"\xEF\xBD\x81", {"\xEF\xBD\x81", "\xEF\xBC\xA1"}},
    {"\xEF\xBF\xBD", {"\xEF\xBF\xBD", "\xFF", "\x80", "\xE4\xB8"}},
};

// Random keyword lists, and texts full of near and overlapping hits of them.
class Generator {
 public:
  explicit Generator(unsigned seed) : rng_(seed) {}

  // Keywords that contain, start and end each other, and repeats. In a direct round every
  // letter is one the matcher can look for without lower-casing the text.
  std::vector<std::vector<const Letter*>> keywords(bool direct) {
    std::vector<std::vector<const Letter*>> list;
    const std::size_t count = 1 + below(4);
    while (list.size() < count) {
      std::vector<const Letter*> k;
      const std::size_t kind = list.empty() ? 0 : below(5);
      const std::vector<const Letter*>& other = list.empty() ? k : list[below(list.size())];
      if (kind == 0 || other.size() < 2) {
        k = word(1 + below(5), direct);
      } else if (kind == 1) {
        k.assign(other.begin(), other.begin() + static_cast<std::ptrdiff_t>(
                                                    1 + below(other.size() - 1)));  // a prefix
      } else if (kind == 2) {
        k.assign(other.begin() + static_cast<std::ptrdiff_t>(1 + below(other.size() - 1)),
                 other.end());  // a suffix
      } else if (kind == 3) {
        k = word(below(3), direct);  // the other inside
        k.insert(k.end(), other.begin(), other.end());
        const std::vector<const Letter*> tail = word(below(3), direct);
        k.insert(k.end(), tail.begin(), tail.end());
      } else {
        k = other;  // a repeat
      }
      if (!k.empty()) list.push_back(k);
    }
    return list;
  }

  // About `size` bytes: random letters and bytes, with keywords spelled in every way and
  // beginnings of keywords that stop short.
  std::string text(const std::vector<std::vector<const Letter*>>& keywords, std::size_t size) {
    std::string s;
    while (s.size() < size) {
      const std::size_t kind = below(8);
      if (kind < 3) {
        const std::vector<const Letter*>& k = keywords[below(keywords.size())];
        const std::size_t letters = kind == 0 ? 1 + below(k.size()) : k.size();
        for (std::size_t i = 0; i < letters; ++i) s += spelling(*k[i]);
      } else if (kind == 3) {
        s += static_cast<char>(below(256));
      } else {
        s += spelling(letter(false));
      }
    }
    return s;
  }

  std::size_t below(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_);
  }

 private:
  const Letter& letter(bool direct) {
    const std::size_t n = kDirectLetters.size() + (direct ? 0 : kOtherLetters.size());
    const std::size_t i = below(n);
    return i < kDirectLetters.size() ? kDirectLetters[i] : kOtherLetters[i - kDirectLetters.size()];
  }
  std::vector<const Letter*> word(std::size_t n, bool direct) {
    std::vector<const Letter*> w;
    for (std::size_t i = 0; i < n; ++i) w.push_back(&letter(direct));
    return w;
  }
  const std::string& spelling(const Letter& l) { return l.spellings[below(l.spellings.size())]; }

  std::mt19937 rng_;
};

std::vector<std::string> lowerCased(const std::vector<std::vector<const Letter*>>& keywords) {
  std::vector<std::string> list;
  for (const std::vector<const Letter*>& k : keywords) {
    std::string s;
    for (const Letter* l : k) s += l->lower;
    list.push_back(s);
  }
  return list;
}

std::string shown(const std::vector<std::string>& keywords, std::string_view text) {
  std::string s = "keywords:";
  for (const std::string& k : keywords) s += " [" + k + "]";
  return s + "\ntext: [" + std::string(text) + "]";
}

// Short texts are read in pieces of every size, so that a piece ends at every offset; long
// ones in pieces of random sizes. The same goes for the pieces the lower-cased search works
// through. Every way must give what the whole text gives, and that must be what the plain
// reading gives.
TEST(MatcherTest, HitsDoNotDependOnHowTheTextIsCut) {
  Generator gen(8);
  for (int round = 0; round < 3000; ++round) {
    const auto letters = gen.keywords(round % 4 != 3);
    const std::vector<std::string> keywords = lowerCased(letters);
    const bool longText = round % 20 == 19;
    const std::string text = gen.text(letters, longText ? 2000 + gen.below(30000) : gen.below(40));
    std::vector<std::size_t> pieceSizes;
    if (longText) {
      for (int i = 0; i < 8; ++i) pieceSizes.push_back(1 + gen.below(i < 4 ? 64 : text.size()));
    } else {
      for (std::size_t n = 1; n <= text.size(); ++n) pieceSizes.push_back(n);
    }
    Matcher matcher(keywords);
    std::vector<Matcher> lowerPieces;
    lowerPieces.reserve(pieceSizes.size());
    for (const std::size_t pieceBytes : pieceSizes) lowerPieces.emplace_back(keywords, pieceBytes);
    for (const std::size_t limit : {std::size_t{1}, std::size_t{5}, std::size_t{1000}}) {
      const std::vector<std::size_t> want = reference(text, keywords, limit);
      ASSERT_EQ(matcher.findHits(text, limit), want) << shown(keywords, text);
      for (std::size_t i = 0; i < pieceSizes.size(); ++i) {
        ASSERT_EQ(test::streamedHits(matcher, text, limit, pieceSizes[i]), want)
            << "pieces of " << pieceSizes[i] << "\n"
            << shown(keywords, text);
        ASSERT_EQ(lowerPieces[i].findHits(text, limit), want)
            << "lower-cased in pieces of " << pieceSizes[i] << "\n"
            << shown(keywords, text);
      }
    }
  }
}

// Where the lower-cased search cuts the text, hits that start before the cut and end after it,
// or overlap one another across it, and characters that change length when lower-cased all
// around it.
TEST(MatcherTest, HitsAcrossTheLowerCasedPieces) {
  const std::string e = "\xC3\x89";           // É, 'é' lower-cased
  const std::string sharpS = "\xE1\xBA\x9E";  // ẞ, 'ß' (one byte shorter)
  const std::string kelvin = "\xE2\x84\xAA";  // K, 'k' (two bytes shorter)
  const std::string bar = "\xC8\xBA";         // Ⱥ, 'ⱥ' (one byte longer)
  const std::vector<std::string> keywords = {"\xC3\xA9\xC3\xA9k\xC3\xA9", "\xC3\xA9k",
                                             "\xC3\x9F\xE2\xB1\xA5"};
  std::string head;  // no keyword in it, but characters of every length change
  for (int i = 0; i < 40; ++i) head += std::vector<std::string>{sharpS, "\xFF", bar, kelvin}[i % 4];
  const std::string hits = e + e + kelvin + e + e + "K" + e + sharpS + bar + e + e + "k";
  for (const std::string& filler : {std::string("x"), std::string("\xE4\xB8\xAD"), head}) {
    // The text before the hits holds none, so they are those of the hits alone, moved.
    std::vector<std::size_t> inHits = reference(hits + filler, keywords, 1000);
    ASSERT_EQ(inHits.size(), 6);
    for (std::size_t at = kLowerPieceBytes - 30; at < kLowerPieceBytes + 2; ++at) {
      std::string text = filler;
      while (text.size() < at) text += filler;
      std::vector<std::size_t> want = inHits;
      for (std::size_t& hit : want) hit += text.size();
      text += hits + filler;
      Matcher matcher(keywords);
      EXPECT_EQ(matcher.findHits(text, 1000), want) << at;
      EXPECT_EQ(matcher.findHits(text, 3), std::vector<std::size_t>(want.begin(), want.begin() + 3))
          << at;
    }
  }
}

// The 2 MiB cap cuts a hit like a piece does, and for good: a keyword that runs past it is no
// hit, while one inside it that ends before the cap is.
TEST(MatcherTest, HitsAtTheReadEdgesAndTheCap) {
  struct Case {
    std::size_t lastAt;  // where the last abcdef starts, near the cap
    std::size_t wantAtCap;
  } cases[] = {
      {kMaxPlainTextBytes - 6, 2}, {kMaxPlainTextBytes - 5, 1}, {kMaxPlainTextBytes - 3, 0}};
  for (const Case& c : cases) {
    std::string text(kMaxPlainTextBytes + 1000, 'x');
    for (const std::size_t at :
         {kPlainTextPieceBytes - 4, 3 * kPlainTextPieceBytes - 1, c.lastAt}) {
      text.replace(at, 6, "abcdef");
    }
    for (const std::vector<std::string>& keywords :
         {std::vector<std::string>{"abcdef", "cd"}, std::vector<std::string>{"cd", "abcdef"}}) {
      Matcher matcher(keywords);
      const std::vector<std::size_t> want =
          reference(std::string_view(text).substr(0, kMaxPlainTextBytes), keywords, 1000);
      EXPECT_EQ(want.size(), 4 + c.wantAtCap);
      EXPECT_EQ(test::streamedHits(matcher, text, 1000, kPlainTextPieceBytes), want) << c.lastAt;
    }
  }
}

TEST(MatcherTest, NoKeywordsFindNothing) {
  Matcher matcher({});
  EXPECT_TRUE(matcher.findHits("anything", 5).empty());
}

TEST(MatcherTest, AReadErrorLeavesNoHits) {
  Matcher matcher({"a"});
  fs::PrefixReader reader;
  const test::MemoryFile file{"a a a a a a a a", 2};
  matcher.start(5);
  EXPECT_TRUE(matcher.finish(readPlainText(file, reader, matcher, 4)).empty());
}

}  // namespace
}  // namespace ostrevo::match
