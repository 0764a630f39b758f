/*
 * Checks the console dialogue from its parts up to a whole run. Tables of answers and texts go
 * straight through splitKeywords and safeForTerminal. The last test feeds scripted input to
 * runDialog through a LineReader and compares all that was printed with the prompts below, joined
 * in the order they should appear.
 */
#include "dialog/dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_util.h"

namespace ostrevo {
namespace {

using Words = std::vector<std::string>;

TEST(DialogTest, KeywordAnswersSplitAtCommasAndAsciiSpace) {
  struct Case {
    // Some literals are broken in two because a hex escape takes in every hex digit after it:
    // "\x8C" followed directly by "Bar" would swallow the B and the a.
    std::string answer;
    Words keywords;
  } cases[] = {
      {"Foo, BAR  baz", {"foo", "bar", "baz"}},
      {"Foo\xEF\xBC\x8C"
       "Bar",
       {"foo", "bar"}},  // full-width comma
      {"a\xE3\x80\x80"
       "B",
       {"a\xE3\x80\x80"
        "b"}},                          // ideographic space does not split
      {"x\xE3\x80\x80,y", {"x", "y"}},  // but is trimmed off a piece
      {",\xEF\xBC\x8C", {}},
      {"\t\f\r\n", {}},
      {"a\vb", {"a\vb"}},  // VT is no separator
      {"\xC2\xA0"
       "a",
       {"a"}},  // NBSP is trimmed
      {"A a A", {"a", "a", "a"}},
      {"\xE6\x8A\xA5\xE5\x91\x8A, Budget", {"\xE6\x8A\xA5\xE5\x91\x8A", "budget"}},
      {"x\xFFY", {"x\xEF\xBF\xBDy"}},  // invalid bytes become U+FFFD
      {"\xC4\xB0STANBUL", {"istanbul"}},
  };
  for (const Case& c : cases) EXPECT_EQ(splitKeywords(c.answer), c.keywords) << c.answer;
}

TEST(DialogTest, ControlCharactersAreShownAsReplacementCharacters) {
  // U+FFFD in UTF-8. One stands for a whole control character, so the two bytes C2 9B give a
  // single one, while tab and malformed bytes pass unchanged.
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain \xE4\xB8\xAD\ttab", "plain \xE4\xB8\xAD\ttab"},
      {"\x1B[31mred", r + "[31mred"},
      {std::string("a\0b", 3), "a" + r + "b"},
      {"line\nfeed\rcr", "line" + r + "feed" + r + "cr"},
      {"del\x7F", "del" + r},
      {"c1\xC2\x9B"
       "x\xC2\x85",
       "c1" + r + "x" + r},
      {"latin\xC2\xA0\xC2\xBF", "latin\xC2\xA0\xC2\xBF"},
      {"bad\xFF\xC2", "bad\xFF\xC2"},
  };
  for (const Case& c : cases) EXPECT_EQ(safeForTerminal(c.in), c.out);
}

const std::string kBanner =
    "\n============================================================\n"
    "   本地文件搜索工具（对话式）· Ostrevo\n"
    "   按关键字搜索电脑里 txt / Word(.docx) 等文件内容\n"
    "   数据只在本机处理，不联网上传\n"
    "============================================================\n";
const std::string kAskPath = "① 搜索路径（回车=当前目录，也可填 C:\\ 或 D:\\work）: ";
const std::string kBadPath = "   路径无效，请重新输入: ";
const std::string kAskKeywords = "② 关键字（多个可用空格或逗号分隔，命中任一即可）: ";
const std::string kNoKeywords = "   关键字不能为空，请重新输入: ";
// Starts with a line feed because the prompt before it leaves the cursor on its own line.
const std::string kLeave = "\n  再见！感谢使用 Ostrevo。\n  按回车关闭窗口...";

// Uses EXPECT_EQ since the ASSERT macros cannot be used in a function that returns a value.
std::string dialog(const std::string& input) {
  test::StringSource source(input, 5);
  console::LineReader reader(source);
  console::StringOutput out;
  EXPECT_EQ(runDialog(reader, out), 0);
  return out.text();
}

TEST(DialogTest, TheEndOfInputLeavesInsteadOfAskingAgain) {
  test::TempDir t;
  const std::string missing = t.at("missing");
  // With the missing path given twice, both lines are refused, the second even without a line
  // feed; the end of input then picks the current folder, and at the keyword prompt it leaves
  // without kNoKeywords.
  struct Case {
    std::string input, output;
  } cases[] = {
      {"", kBanner + kAskPath + kAskKeywords + kLeave},
      {"\n\n", kBanner + kAskPath + kAskKeywords + kNoKeywords + kLeave},
      // An empty answer at the end of input is the current folder, which exists.
      {missing + "\n", kBanner + kAskPath + kBadPath + kAskKeywords + kLeave},
      {missing + "\n" + missing, kBanner + kAskPath + kBadPath + kBadPath + kAskKeywords + kLeave},
      {t.path() + "\n \xE3\x80\x80\n", kBanner + kAskPath + kAskKeywords + kNoKeywords + kLeave},
  };
  for (const Case& c : cases) EXPECT_EQ(dialog(c.input), c.output) << c.input;
}

}  // namespace
}  // namespace ostrevo
