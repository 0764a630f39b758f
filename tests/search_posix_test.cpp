// What only the POSIX search pass meets: FIFOs among the files to search, and descriptors that
// run out while the threads are at work.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "posix_test_util.h"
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

// The threads were planned with descriptors to spare, then the limit falls to two above those
// open: the first thread to run short hands the search over to one thread, which goes on from
// the files committed, and nothing is lost.
TEST(SearchTest, DescriptorsRunningShortUnderThreadsCostNothing) {
  if (test::kSanitized) {
    // UndefinedBehaviorSanitizer checks an object's type through a pipe it opens, which the
    // limit refuses: it then reports a sound object as broken.
    GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own";
  }
  test::TempDir t;
  for (int d = 0; d < 100; ++d) {
    for (int f = 0; f < 3; ++f) {
      t.write("d" + std::to_string(d) + "/f" + std::to_string(f) + ".txt", "one hit");
    }
  }
  rlimit before;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
  // Then the first file's worker waits a while: the others fill the window, whose files hold
  // their folders open, the walk opening folders after folders, until it runs short and hands
  // over. Those folders must be let go before the one-thread pass goes on, or it cannot open
  // even the root (without that, this test failed 8 runs in 20).
  using std::chrono::milliseconds;
  for (const milliseconds wait :
       {milliseconds(0), milliseconds(30), milliseconds(30), milliseconds(30)}) {
    bool lowered = false;
    std::string output;
    const auto results = runOn(8, t.path(), {"hit"}, false, &output, [&](std::int64_t index) {
      if (index != 0) return;
      const int lowestFree = dup(0);
      close(lowestFree);
      rlimit low = before;
      low.rlim_cur = static_cast<rlim_t>(lowestFree) + 2;
      lowered = setrlimit(RLIMIT_NOFILE, &low) == 0;
      std::this_thread::sleep_for(wait);
    });
    setrlimit(RLIMIT_NOFILE, &before);
    ASSERT_TRUE(lowered);
    EXPECT_EQ(results.size(), 300u) << "waiting " << wait.count() << " ms";
    EXPECT_NE(output.find("\r  搜索完成: 300/300 (100%)  命中 300 处    \n"), std::string::npos)
        << output;
  }
}

}  // namespace
}  // namespace ostrevo
