#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fs/path.h"
#include "fs/walk.h"
#include "test_util.h"

namespace ostrevo::fs {
namespace {

struct Seen {
  std::string rel;
  bool isDir;
};

std::vector<Seen> walkAll(const std::string& root) {
  std::vector<Seen> seen;
  Walker walker(root);
  WalkEntry e;
  while (walker.next(e)) {
    EXPECT_FALSE(e.error) << e.path;
    EXPECT_EQ(e.path.substr(e.path.size() - e.name.size()), e.name);
    std::string rel = e.path.substr(std::min(e.path.size(), root.size()));
    std::replace(rel.begin(), rel.end(), kSeparator, '/');  // one spelling on every platform
    seen.push_back({rel, e.isDir});
  }
  return seen;
}

std::string describe(const std::vector<Seen>& seen) {
  std::string s;
  for (const Seen& x : seen) s += x.rel + (x.isDir ? "/ " : " ");
  return s;
}

TEST(WalkTest, RootFirstThenEachDirectoryBeforeItsContentsInByteOrder) {
  testing::TempDir t;
  t.write("b.txt", "");
  t.write("A.txt", "");
  t.write("a/z.txt", "");
  t.write("a/y/x.txt", "");
  t.write("\xE4\xB8\xAD.txt", "");  // sorts after every ASCII name
  t.write("_.txt", "");
  t.mkdir("empty");
  EXPECT_EQ(describe(walkAll(t.path())),
            "/ /A.txt /_.txt /a/ /a/y/ /a/y/x.txt /a/z.txt /b.txt /empty/ /\xE4\xB8\xAD.txt ");
}

TEST(WalkTest, LinksBelowTheRootAreNotFollowedButALinkedRootIs) {
  testing::TempDir t;
  t.write("real/inside.txt", "");
  if (!testing::makeLink(t.at("real"), t.at("link"), true)) {
    GTEST_SKIP() << "cannot make symbolic links here; the end-to-end tests make them on the host";
  }
  ASSERT_TRUE(testing::makeLink(t.at("real/inside.txt"), t.at("file-link.txt"), false));
  EXPECT_EQ(describe(walkAll(t.path())), "/ /file-link.txt /link /real/ /real/inside.txt ");
  // Through a root that is itself a link to a directory, the walk goes in.
  EXPECT_EQ(describe(walkAll(t.at("link"))), "/ /inside.txt ");
}

// The search opens only what leadsToFile allows: opening a FIFO lets its writer go, and a
// device may never end.
TEST(WalkTest, EntriesAreTypedAndOnlyFilesAndLinksToFilesLeadToFiles) {
  testing::TempDir t;
  t.write("file", "x");
  t.mkdir("dir");
  struct Case {
    const char* name;
    EntryType type;
    bool file;
  };
  std::vector<Case> cases = {
      {"dir", EntryType::kDirectory, false},
      {"file", EntryType::kFile, true},
  };
#ifndef _WIN32
  ASSERT_EQ(mkfifo(t.at("fifo").c_str(), 0600), 0);
  ASSERT_EQ(symlink(t.at("file").c_str(), t.at("to-file").c_str()), 0);
  ASSERT_EQ(symlink(t.at("fifo").c_str(), t.at("to-fifo").c_str()), 0);
  ASSERT_EQ(symlink("/dev/urandom", t.at("to-urandom").c_str()), 0);
  ASSERT_EQ(symlink(t.at("dir").c_str(), t.at("to-dir").c_str()), 0);
  ASSERT_EQ(symlink(t.at("gone").c_str(), t.at("to-nothing").c_str()), 0);
  cases.insert(cases.end(), {
                                {"fifo", EntryType::kSpecial, false},
                                {"to-dir", EntryType::kLink, false},
                                {"to-fifo", EntryType::kLink, false},
                                {"to-file", EntryType::kLink, true},
                                {"to-nothing", EntryType::kLink, false},
                                {"to-urandom", EntryType::kLink, false},
                            });
#endif
  std::sort(cases.begin(), cases.end(),
            [](const Case& a, const Case& b) { return std::string_view(a.name) < b.name; });
  Walker walker(t.path());
  WalkEntry e;
  ASSERT_TRUE(walker.next(e));
  EXPECT_EQ(e.type, EntryType::kDirectory);
  for (const Case& c : cases) {
    ASSERT_TRUE(walker.next(e)) << c.name;
    EXPECT_EQ(e.name, std::string_view(c.name));
    EXPECT_EQ(e.type, c.type) << c.name;
    EXPECT_EQ(leadsToFile(e), c.file) << c.name;
  }
  EXPECT_FALSE(walker.next(e));
}

TEST(WalkTest, PathsAreCleaned) {
  testing::TempDir t;
  t.write("d/f.txt", "");
  std::vector<std::string> paths;
  Walker walker(t.path() + "//d/./");
  WalkEntry e;
  while (walker.next(e)) paths.push_back(e.path);
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[0], t.path() + "//d/./");  // the root exactly as given
  EXPECT_EQ(paths[1], joinPath(joinPath(t.path(), "d"), "f.txt"));
}

TEST(WalkTest, MissingRootIsAnError) {
  testing::TempDir t;
  Walker walker(t.at("nope"));
  WalkEntry e;
  ASSERT_TRUE(walker.next(e));
  EXPECT_TRUE(e.error);
  EXPECT_FALSE(walker.next(e));
}

TEST(WalkTest, UnreadableDirectoryIsVisitedButNotEntered) {
#ifdef _WIN32
  GTEST_SKIP() << "needs POSIX permissions";
#else
  if (geteuid() == 0) GTEST_SKIP() << "root reads every folder; the end-to-end tests cover this";
  testing::TempDir t;
  t.write("closed/secret.txt", "");
  t.write("open.txt", "");
  ASSERT_EQ(chmod(t.at("closed").c_str(), 0), 0);
  EXPECT_EQ(describe(walkAll(t.path())), "/ /closed/ /open.txt ");
#endif
}

TEST(WalkTest, DeepTreeNeedsNoRecursion) {
  testing::TempDir t;
  // Deep enough that a recursive walk would be costly, short enough for the system's paths.
#ifdef _WIN32
  // Under Wine every lookup of a deep path costs time in proportion to its depth; 300 levels
  // still make paths of over 600 characters, far beyond MAX_PATH.
  const int depth = 300;
#else
  const int depth = 1500;
#endif
  std::filesystem::path p = t.path();
  for (int i = 0; i < depth; ++i) {
    p /= "d";
    std::filesystem::create_directory(p);
  }
  { std::ofstream(p / "leaf.txt") << "x"; }
  int dirs = 0;
  bool sawLeaf = false;
  Walker walker(t.path());
  WalkEntry e;
  while (walker.next(e)) {
    dirs += e.isDir;
    sawLeaf |= e.name == "leaf.txt";
  }
  EXPECT_EQ(dirs, depth + 1);
  EXPECT_TRUE(sawLeaf);
}

}  // namespace
}  // namespace ostrevo::fs
