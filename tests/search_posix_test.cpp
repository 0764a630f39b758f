// What only the POSIX search pass meets: FIFOs among the files to search.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "search/search.h"
#include "search_test_util.h"
#include "test_util.h"

namespace ostrevo {
namespace {

// A FIFO is an entry that is not a directory: it counts, though it is never opened.
TEST(SearchTest, CountsFifosAmongTheFiles) {
  test::TempDir t;
  t.write("a.txt", "");
  t.write("c.docx", "");
  t.mkdir("old.txt");
  ASSERT_EQ(mkfifo(t.at("fifo.txt").c_str(), 0600), 0);
  EXPECT_EQ(countFiles(t.path(), false), 3);
  EXPECT_EQ(countFiles(t.path(), true), 1);
}

TEST(SearchTest, UnreadableAndSpecialFilesCountButGiveNoText) {
  test::TempDir t;
  ASSERT_EQ(mkfifo(t.at("pipe.txt").c_str(), 0600), 0);
  t.write("z.txt", "word");
  std::string output;
  EXPECT_EQ(run(t.path(), {"word"}, false, &output).size(), 1u);
  EXPECT_EQ(output, kCounting + "\r  搜索完成: 2/2 (100%)  命中 1 处    \n");
}

}  // namespace
}  // namespace ostrevo
