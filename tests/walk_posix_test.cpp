// What only the POSIX walk meets: FIFOs, devices, links made by any user, and rights.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "fs/walk.h"
#include "posix_test_util.h"
#include "test_util.h"
#include "walk_test_util.h"

namespace ostrevo::fs {
namespace {

// The search opens only what leadsToFile allows: opening a FIFO lets its writer go, and a
// device may never end.
TEST(WalkTest, FifosDevicesAndLinksAreTypedAndOnlyLinksToFilesLeadToFiles) {
  testing::TempDir t;
  t.write("file", "x");
  t.mkdir("dir");
  ASSERT_NO_FATAL_FAILURE(testing::makeSpecialEntries(t));
  expectEntries(t.path(), {
                              {"dir", EntryType::kDirectory, false},
                              {"file", EntryType::kFile, true},
                              {"fifo", EntryType::kSpecial, false},
                              {"to-dir", EntryType::kLink, false},
                              {"to-fifo", EntryType::kLink, false},
                              {"to-file", EntryType::kLink, true},
                              {"to-nothing", EntryType::kLink, false},
                              {"to-device", EntryType::kLink, false},
                          });
}

TEST(WalkTest, UnreadableDirectoryIsVisitedButNotEntered) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every folder; the end-to-end tests cover this";
  testing::TempDir t;
  t.write("closed/secret.txt", "");
  t.write("open.txt", "");
  ASSERT_EQ(chmod(t.at("closed").c_str(), 0), 0);
  EXPECT_EQ(describe(walkAll(t.path())), "/ /closed/ /open.txt ");
}

}  // namespace
}  // namespace ostrevo::fs
