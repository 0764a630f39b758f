/*
 * Drains a LineReader through one helper and compares the lines collected, for ordinary splitting
 * and for the length limit.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console/line_reader.h"
#include "test_util.h"

namespace ostrevo::console {
namespace {

std::vector<std::string> readAll(const std::string& input, std::size_t chunk) {
  test::StringSource source(input, chunk);
  LineReader reader(source);
  std::vector<std::string> lines;
  std::string line;
  while (reader.readLine(line)) lines.push_back(line);
  // The failed call must also empty line, which until then held the last line read.
  EXPECT_EQ(line, "");
  EXPECT_FALSE(reader.readLine(line));  // and stays ended
  EXPECT_EQ(line, "");
  return lines;
}

TEST(LineReaderTest, SplitsLinesAndDropsOneCarriageReturn) {
  struct Case {
    std::string input;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"\n", {""}},
      {"a\nb\n", {"a", "b"}},
      {"a\r\nb", {"a", "b"}},
      {"a\r\r\n", {"a\r"}},
      {"x\ry\n", {"x\ry"}},
      {"last\r", {"last"}},
      {"\n\n", {"", ""}},
  };
  // Only one carriage return goes, so "a\r\r\n" gives "a\r", and "last\r" loses its own even
  // without a line feed; the chunk size must not matter.
  for (const Case& c : cases) {
    for (std::size_t chunk : {1, 3, 4096}) {
      EXPECT_EQ(readAll(c.input, chunk), c.lines) << "chunk " << chunk;
    }
  }
}

TEST(LineReaderTest, ALineTooLongEndsTheInput) {
  const std::string longest(LineReader::kMaxLine - 1, 'a');
  EXPECT_EQ(readAll("x\n" + longest + "\ny\n", 7000),
            (std::vector<std::string>{"x", longest, "y"}));
  EXPECT_EQ(readAll(longest, 7000), (std::vector<std::string>{longest}));
  // One byte more than longest ends the input: x stays, but neither this line nor the y after it
  // comes out.
  const std::string tooLong(LineReader::kMaxLine, 'a');
  EXPECT_EQ(readAll("x\n" + tooLong + "\ny\n", 7000), (std::vector<std::string>{"x"}));
}

}  // namespace
}  // namespace ostrevo::console
