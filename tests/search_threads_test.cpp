// The search pass on several threads: whatever order the files finish in, the results, the
// cap of 500 and what progress is told are those of one thread.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "search/search.h"
#include "search_test_util.h"
#include "test_util.h"

namespace ostrevo {
namespace {

// A tree of nested folders whose files hold from none to seven hits, about 600 in all, so the
// cap falls in its middle; some files do not qualify and one folder is empty.
void makeTree(const test::TempDir& t) {
  std::mt19937 random(7);
  for (int d = 0; d < 12; ++d) {
    const std::string folder = "d" + std::to_string(d) + (d % 3 == 0 ? "/deeper" : "");
    for (int f = 0; f < 25; ++f) {
      std::string text = "file " + std::to_string(f);
      for (int h = static_cast<int>(random() % 8); h > 0; --h)
        text += " the Hit " + std::to_string(h);
      t.write(folder + "/f" + std::to_string(f) + (f % 5 == 4 ? ".md" : ".txt"), text);
    }
    t.write(folder + "/skip.png", "hit");
  }
  t.mkdir("empty");
}

// Records what a search tells, for checking its order.
class Recorded final : public Progress {
 public:
  struct Call {
    char what;  // 'c'ounting, 'n'othing, 's'earching, 'f'inished
    std::int64_t processed, total;
    std::size_t results;
  };
  void counting() override { calls.push_back({'c', 0, 0, 0}); }
  void nothingToSearch() override { calls.push_back({'n', 0, 0, 0}); }
  void searching(std::int64_t p, std::int64_t t, std::size_t r) override {
    calls.push_back({'s', p, t, r});
  }
  void finished(std::int64_t p, std::int64_t t, std::size_t r) override {
    calls.push_back({'f', p, t, r});
  }
  std::vector<Call> calls;
};

// Delays of up to a few milliseconds, the same for the same seed and file, so that files
// finish far out of the walk's order.
SearchSettings::FileHook delays(unsigned seed, int mostMicroseconds) {
  return [seed, mostMicroseconds](std::int64_t index) {
    std::mt19937 random(seed * 7919u + static_cast<unsigned>(index));
    if (random() % 3 != 0) return;
    std::this_thread::sleep_for(std::chrono::microseconds(random() % mostMicroseconds));
  };
}

TEST(SearchThreadsTest, DelayedFilesGiveTheOneThreadResults) {
  test::TempDir t;
  makeTree(t);
  std::string oneOutput;
  const std::vector<Result> one = runOn(1, t.path(), {"hit", "file 1"}, false, &oneOutput);
  ASSERT_EQ(one.size(), kMaxResults);
  EXPECT_NE(oneOutput.find("\r  搜索完成: 300/300 (100%)  命中 500 处    \n"), std::string::npos);
  for (const unsigned threads : {2u, 3u, 8u}) {
    for (unsigned seed = 1; seed <= 3; ++seed) {
      std::string output;
      const std::vector<Result> many =
          runOn(threads, t.path(), {"hit", "file 1"}, false, &output, delays(seed, 3000));
      EXPECT_TRUE(many == one) << threads << " threads, seed " << seed;
      EXPECT_EQ(withoutProgress(output), withoutProgress(oneOutput))
          << threads << " threads, seed " << seed;
    }
  }
}

// Progress is told in order, from the calling thread, with the total the count found and the
// records committed so far, however slowly the files go.
TEST(SearchThreadsTest, ProgressIsToldInOrder) {
  test::TempDir t;
  makeTree(t);
  Recorded recorded;
  SearchSettings settings;
  settings.threads = 4;
  // About a second in all, over four threads: several progress lines.
  settings.beforeFile = delays(5, 30000);
  const std::thread::id caller = std::this_thread::get_id();
  bool elsewhere = false;
  class OnCaller final : public Progress {
   public:
    OnCaller(Progress& inner, std::thread::id caller, bool& elsewhere)
        : inner_(inner), caller_(caller), elsewhere_(elsewhere) {}
    void counting() override { check(), inner_.counting(); }
    void nothingToSearch() override { check(), inner_.nothingToSearch(); }
    void searching(std::int64_t p, std::int64_t t, std::size_t r) override {
      check(), inner_.searching(p, t, r);
    }
    void finished(std::int64_t p, std::int64_t t, std::size_t r) override {
      check(), inner_.finished(p, t, r);
    }

   private:
    void check() { elsewhere_ = elsewhere_ || std::this_thread::get_id() != caller_; }
    Progress& inner_;
    std::thread::id caller_;
    bool& elsewhere_;
  } onCaller(recorded, caller, elsewhere);

  EXPECT_EQ(search(t.path(), {"hit"}, false, onCaller, settings).size(), kMaxResults);
  EXPECT_FALSE(elsewhere);
  const auto& calls = recorded.calls;
  ASSERT_GE(calls.size(), 3u) << "the files took long enough for a progress line";
  EXPECT_EQ(calls.front().what, 'c');
  EXPECT_EQ(calls.back().what, 'f');
  EXPECT_EQ(calls.back().processed, 300);
  EXPECT_EQ(calls.back().total, 300);
  EXPECT_EQ(calls.back().results, kMaxResults);
  for (std::size_t i = 1; i + 1 < calls.size(); ++i) {
    EXPECT_EQ(calls[i].what, 's');
    EXPECT_EQ(calls[i].total, 300);
    EXPECT_GT(calls[i].processed, calls[i - 1].processed);
    EXPECT_GE(calls[i].results, calls[i - 1].results);
    EXPECT_LE(calls[i].results, kMaxResults);
  }
}

// Memory that runs out on a worker outside a file's own reading (here, before it opens the
// file) ends the search on the calling thread as it would on one: with std::bad_alloc, which
// the dialog reports. Nothing is told after the count.
TEST(SearchThreadsTest, AWorkersFailureEndsTheSearch) {
  test::TempDir t;
  makeTree(t);
  Recorded recorded;
  SearchSettings settings;
  settings.threads = 8;
  settings.beforeFile = [](std::int64_t index) {
    if (index == 40) throw std::bad_alloc();
  };
  EXPECT_THROW(search(t.path(), {"hit"}, false, recorded, settings), std::bad_alloc);
  ASSERT_FALSE(recorded.calls.empty());
  EXPECT_EQ(recorded.calls.front().what, 'c');
  EXPECT_NE(recorded.calls.back().what, 'f');
}

TEST(SearchThreadsTest, NothingToSearchOnThreads) {
  test::TempDir t;
  t.write("a/only.txt", "hit");
  std::string output;
  EXPECT_TRUE(runOn(8, t.path(), {"hit"}, true, &output).empty());
  EXPECT_EQ(output, kCounting + "  所选范围内没有可搜索的文件（类型不匹配或目录为空）\n");
  test::TempDir empty;
  EXPECT_TRUE(runOn(8, empty.path(), {"hit"}, false, &output).empty());
  EXPECT_EQ(output, kCounting + "  所选范围内没有可搜索的文件（类型不匹配或目录为空）\n");
}

}  // namespace
}  // namespace ostrevo
