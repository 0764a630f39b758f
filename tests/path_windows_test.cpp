/*
 * Checks the path functions where the separator is a backslash, '/' is taken as one too, and a
 * path may begin with a drive or a share.
 */
#include <gtest/gtest.h>

#include "fs/path.h"

namespace ostrevo::fs {
namespace {

struct Case {
  const char* in;
  const char* out;
};

// A bare "C:" is the drive's current folder, not its root, so it cleans to "C:.". A share climbed
// back to its root ends in a backslash, which the bare share does not gain.
TEST(PathTest, CleanKnowsDrivesAndShares) {
  const Case cases[] = {
      {"", "."},
      {"a/b", "a\\b"},
      {"C:\\a\\..\\b", "C:\\b"},
      {"C:/a//b/", "C:\\a\\b"},
      {"C:\\..\\..", "C:\\"},  // never above the volume's root
      {"C:", "C:."},
      {"C:a\\..", "C:."},
      {"C:..\\x", "C:..\\x"},
      {"\\\\server\\share", "\\\\server\\share"},
      {"\\\\server\\share\\a\\..\\..", "\\\\server\\share\\"},
      {"//server/share/x", "\\\\server\\share\\x"},
      {"\\a\\.\\b", "\\a\\b"},
  };
  for (const Case& c : cases) EXPECT_EQ(cleanPath(c.in), c.out) << "cleanPath(" << c.in << ")";
}

TEST(PathTest, JoinUsesBackslashesButNotAfterABareDrive) {
  EXPECT_EQ(joinPath("Z:", "a.txt"), "Z:a.txt");  // the file that listing "Z:" gave
  EXPECT_EQ(joinPath("C:\\", "x"), "C:\\x");
  EXPECT_EQ(joinPath("C:\\work", "x"), "C:\\work\\x");
  EXPECT_EQ(joinPath("\\\\srv\\share", "x"), "\\\\srv\\share\\x");
  EXPECT_EQ(joinPath(".", "x"), "x");
  // A bare "C:" could not stand in this list: it cleans to "C:.", so the ASSERT would fail.
  for (const char* dir :
       {"C:\\", "C:\\a", "\\\\srv\\share\\", "\\\\srv\\share\\d", "a", "..", "C:.", "C:a"}) {
    ASSERT_EQ(cleanPath(dir), dir);
    EXPECT_EQ(joinCleanDir(dir, "f.txt"), joinPath(dir, "f.txt")) << dir;
  }
}

TEST(PathTest, BaseNameIsTheLastElement) {
  EXPECT_EQ(baseName("C:\\a\\b.txt"), "b.txt");
  EXPECT_EQ(baseName("C:/a/b/"), "b");
  EXPECT_EQ(baseName("C:\\"), "\\");
  EXPECT_EQ(baseName("Z:a.txt"), "a.txt");
}

}  // namespace
}  // namespace ostrevo::fs
