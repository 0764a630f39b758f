#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fs/path.h"
#include "fs/walk.h"
#include "test_util.h"
#include "walk_test_util.h"

namespace ostrevo::fs {
namespace {

TEST(WalkTest, RootFirstThenEachDirectoryBeforeItsContentsInByteOrder) {
  test::TempDir t;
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
  test::TempDir t;
  t.write("real/inside.txt", "");
  if (!test::makeLink(t.at("real"), t.at("link"), true)) {
    GTEST_SKIP() << "cannot make symbolic links here; the end-to-end tests make them on the host";
  }
  ASSERT_TRUE(test::makeLink(t.at("real/inside.txt"), t.at("file-link.txt"), false));
  EXPECT_EQ(describe(walkAll(t.path())), "/ /file-link.txt /link /real/ /real/inside.txt ");
  // Through a root that is itself a link to a directory, the walk goes in.
  EXPECT_EQ(describe(walkAll(t.at("link"))), "/ /inside.txt ");
}

// The search opens only what leadsToFile allows: opening a FIFO lets its writer go, and a
// device may never end.
TEST(WalkTest, EntriesAreTypedAndOnlyFilesAndLinksToFilesLeadToFiles) {
  test::TempDir t;
  t.write("file", "x");
  t.mkdir("dir");
  const std::vector<EntryCase> cases = {
      {"dir", EntryType::kDirectory, false},
      {"file", EntryType::kFile, true},
  };
  expectEntries(t.path(), cases);
}

TEST(WalkTest, PathsAreCleaned) {
  test::TempDir t;
  t.write("d/f.txt", "");
  std::vector<std::string> paths;
  Walker walker(t.path() + "//d/./");
  WalkEntry e;
  while (walker.next(e)) paths.push_back(e.path);
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[0], t.path() + "//d/./");  // the root exactly as given
  EXPECT_EQ(paths[1], joinPath(joinPath(t.path(), "d"), "f.txt"));
}

// A copied entry's name lies in its own path, whatever the walker later writes into the one it
// was copied from; a short path is kept inside the string object itself, where a copied view
// would still point.
TEST(WalkTest, CopiedEntryKeepsItsOwnName) {
  for (const std::string& path :
       {std::string("d/f.txt"), std::string("/a/long/enough/path/to/be/on/heap/x.md")}) {
    WalkEntry from;
    from.path = path;
    from.name = std::string_view(from.path).substr(from.path.rfind('/') + 1);
    WalkEntry to;
    to = from;
    const WalkEntry built(from);
    from.path.assign(from.path.size(), '?');
    EXPECT_EQ(to.name, path.substr(path.rfind('/') + 1)) << path;
    EXPECT_EQ(built.name, to.name) << path;
    EXPECT_EQ(to.name.data() + to.name.size(), to.path.data() + to.path.size()) << path;
  }
}

TEST(WalkTest, MissingRootIsAnError) {
  test::TempDir t;
  Walker walker(t.at("nope"));
  WalkEntry e;
  ASSERT_TRUE(walker.next(e));
  EXPECT_TRUE(e.error);
  EXPECT_FALSE(walker.next(e));
}

TEST(WalkTest, DeepTreeNeedsNoRecursion) {
  test::TempDir t;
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
    dirs += e.isDir ? 1 : 0;
    sawLeaf |= e.name == "leaf.txt";
  }
  EXPECT_EQ(dirs, depth + 1);
  EXPECT_TRUE(sawLeaf);
}

}  // namespace
}  // namespace ostrevo::fs
