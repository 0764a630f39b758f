/*
 * Checks, by comparing strings alone, how paths are cleaned, joined and cut to their last element
 * where '/' is the one separator. The join that skips cleaning is held to the result of the one
 * that cleans, for folders that are clean already.
 */
#include <gtest/gtest.h>

#include "fs/path.h"

namespace ostrevo::fs {
namespace {

struct CleanCase {
  const char* in;
  const char* out;
};

// A ".." takes away the name before it: "a/b/../../.." uses up both names and keeps the one ".."
// left over, while at the root, as in "/../a", it is dropped.
TEST(PathTest, CleanIsLexical) {
  const CleanCase cases[] = {
      {"", "."},
      {".", "."},
      {"a/b", "a/b"},
      {"a//b", "a/b"},
      {"a/./b/", "a/b"},
      {"a/../b", "b"},
      {"a/b/../../..", ".."},
      {"../../a", "../../a"},
      {"/../a", "/a"},
      {"/", "/"},
      {"//x//", "/x"},
      {"./a.txt", "a.txt"},
      {"a/.../b", "a/.../b"},
      {"rel1.2/..x", "rel1.2/..x"},
  };
  for (const CleanCase& c : cases) EXPECT_EQ(cleanPath(c.in), c.out) << "cleanPath(" << c.in << ")";
}

TEST(PathTest, JoinCleansTheResult) {
  EXPECT_EQ(joinPath("/tmp/x/", "a.txt"), "/tmp/x/a.txt");
  EXPECT_EQ(joinPath(".", "a.txt"), "a.txt");
  EXPECT_EQ(joinPath("a/../b", "c"), "b/c");
  EXPECT_EQ(joinPath("", "c"), "c");
  EXPECT_EQ(joinPath("/", "etc"), "/etc");
  // A backslash is an ordinary name byte here.
  EXPECT_EQ(joinPath("d", "a\\b.txt"), "d/a\\b.txt");
}

TEST(PathTest, JoiningToACleanDirNeedsNoCleaning) {
  for (const char* dir : {".", "/", "a", "/a/b", "..", "../..", "a/.b", "x.", "/tmp/x.y"}) {
    // The two joins need agree only for a folder that cleaning leaves unchanged, so that is made
    // sure of first.
    ASSERT_EQ(cleanPath(dir), dir);
    for (const char* name : {"f.txt", ".hidden", "...", "a\\b"}) {
      EXPECT_EQ(joinCleanDir(dir, name), joinPath(dir, name)) << dir << " + " << name;
    }
  }
}

TEST(PathTest, BaseNameIsTheLastElement) {
  EXPECT_EQ(baseName("/tmp/x/a.txt"), "a.txt");
  EXPECT_EQ(baseName("/tmp/x/"), "x");
  EXPECT_EQ(baseName("/"), "/");
  EXPECT_EQ(baseName(""), ".");
  EXPECT_EQ(baseName("name"), "name");
}

}  // namespace
}  // namespace ostrevo::fs
