#include <gtest/gtest.h>

#include <string>

#include "search/snippet.h"

namespace ostrevo {
namespace {

const std::string kEll = "\xE2\x80\xA6";

// A text whose byte i is a letter that tells i's position, so windows are easy to read.
std::string ruler(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>('a' + i % 26));
  return s;
}

TEST(SnippetTest, WindowReachesSixtyBytesEitherSide) {
  const std::string t100 = ruler(100);
  const std::string t230 = ruler(230);
  const std::string t200 = ruler(200);
  struct Case {
    const std::string& text;
    std::size_t position, keywordLength;
    std::string want;
  } cases[] = {
      {t100, 10, 3, t100.substr(0, 73) + kEll},    {t230, 200, 3, kEll + t230.substr(140)},
      {t200, 60, 3, t200.substr(0, 123) + kEll},   {t200, 61, 3, kEll + t200.substr(1, 123) + kEll},
      {t200, 70, 70, kEll + t200.substr(10, 190)},  // end lands exactly on the text's end
      {t100, 0, 0, t100.substr(0, 60) + kEll},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(makeSnippet(c.text, c.position, c.keywordLength), c.want)
        << "position " << c.position;
  }
}

TEST(SnippetTest, LineBreaksAreFlattened) {
  EXPECT_EQ(makeSnippet("line1\r\nline2", 0, 5), "line1 line2");
  EXPECT_EQ(makeSnippet("a\rb\nc\n\r\r", 0, 1), "ab c ");
}

TEST(SnippetTest, CharactersCutAtEitherEndAreDropped) {
  const std::string zhong = "\xE4\xB8\xAD";  // 中
  // 61 ASCII bytes, then characters: the window 0..65 ends one byte into the second one.
  const std::string text = std::string(1, 'k') + std::string(60, 'x') + zhong + zhong + "tail";
  EXPECT_EQ(makeSnippet(text, 4, 1), "k" + std::string(60, 'x') + zhong + kEll);
  // A window starting inside a character loses that character's tail bytes too.
  const std::string front = zhong + zhong + std::string(60, 'y') + "hit";
  EXPECT_EQ(makeSnippet(front, 63, 3), kEll + zhong + std::string(60, 'y') + "hit");
  EXPECT_EQ(makeSnippet(front, 64, 3), kEll + std::string(60, 'y') + "hit");
  EXPECT_EQ(makeSnippet(front, 65, 3), kEll + std::string(60, 'y') + "hit");
}

TEST(SnippetTest, InvalidBytesAloneLeaveOnlyTheEllipses) {
  const std::string junk(300, '\xFF');
  EXPECT_EQ(makeSnippet(junk, 100, 3), kEll + kEll);
  EXPECT_EQ(makeSnippet(junk, 0, 3), kEll);
}

TEST(SnippetTest, PositionPastTheEndIsClampedToTheText) {
  const std::string t = ruler(50);
  EXPECT_EQ(makeSnippet(t, 500, 3), kEll);
  EXPECT_EQ(makeSnippet(t, 50, 3), t);
  EXPECT_EQ(makeSnippet(t, 200, 3), kEll);
  EXPECT_EQ(makeSnippet("", 0, 3), "");
  EXPECT_EQ(makeSnippet("abc", std::string::npos - 10, std::string::npos - 5), kEll);
}

TEST(SnippetTest, FixUTF8DropsOnlyAnIncompleteOrInvalidEnd) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"", ""},
      {"abc", "abc"},
      {"a\xE4\xB8", "a"},
      {"a\xE4", "a"},
      {"\xE4\xB8\xAD", "\xE4\xB8\xAD"},
      {"a\xEF\xBF\xBD", "a\xEF\xBF\xBD"},  // a real U+FFFD stays
      {"a\xFF", "a"},
      {"\xFF\xFE\x80", ""},
      {"a\xF0\x9F\x98", "a"},
      {"a\xF0\x9F\x98\x80", "a\xF0\x9F\x98\x80"},
      {"a\xC0\xAF", "a"},      // overlong
      {"a\xED\xA0\x80", "a"},  // surrogate
  };
  for (const Case& c : cases) EXPECT_EQ(fixUTF8(c.in), c.want);
}

}  // namespace
}  // namespace ostrevo
