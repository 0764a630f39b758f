// What only the POSIX walk meets: FIFOs, devices, links made by any user, and rights.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "fs/file.h"
#include "fs/walk.h"
#include "posix_test_util.h"
#include "test_util.h"
#include "walk_test_util.h"

namespace ostrevo::fs {
namespace {

// The search opens only what leadsToFile allows: opening a FIFO lets its writer go, and a
// device may never end.
TEST(WalkTest, FifosDevicesAndLinksAreTypedAndOnlyLinksToFilesLeadToFiles) {
  test::TempDir t;
  t.write("file", "x");
  t.mkdir("dir");
  ASSERT_NO_FATAL_FAILURE(test::makeSpecialEntries(t));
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
  test::TempDir t;
  t.write("closed/secret.txt", "");
  t.write("open.txt", "");
  ASSERT_EQ(chmod(t.at("closed").c_str(), 0), 0);
  EXPECT_EQ(describe(walkAll(t.path())), "/ /closed/ /open.txt ");
}

// Pulls entries until one whose path ends in suffix; false if the walk ends first.
bool walkTo(Walker& walker, WalkEntry& e, std::string_view suffix) {
  while (walker.next(e)) {
    if (std::string_view(e.path).ends_with(suffix)) return true;
  }
  return false;
}

std::string relativeRest(Walker& walker, const std::string& root) {
  std::string rest;
  WalkEntry e;
  while (walker.next(e)) rest += e.path.substr(root.size()) + " ";
  return rest;
}

// A folder replaced by a link after the folder above it was listed is listed as a folder, but
// the walk does not go through the link: what lies outside the tree stays outside.
TEST(WalkTest, FolderSwappedForALinkAfterTheListingIsNotEntered) {
  test::TempDir t;
  t.write("tree/a.txt", "");
  t.write("tree/z/inside.txt", "");
  t.write("outside/secret.txt", "");
  const std::string root = t.at("tree");
  Walker walker(root);
  WalkEntry e;
  ASSERT_TRUE(walkTo(walker, e, "/a.txt"));
  std::filesystem::remove_all(t.at("tree/z"));
  ASSERT_EQ(symlink(t.at("outside").c_str(), t.at("tree/z").c_str()), 0);
  EXPECT_EQ(relativeRest(walker, root), "/z ");
}

// A file replaced by a link after the listing is refused, whatever the link leads to: a FIFO
// (whose waiting writer opening it would let go) or a file outside the tree.
TEST(WalkTest, FileSwappedForALinkAfterTheListingIsNotOpened) {
  test::TempDir t;
  t.write("outside/secret.txt", "secret");
  ASSERT_EQ(mkfifo(t.at("outside/fifo").c_str(), 0600), 0);
  for (const char* target : {"outside/fifo", "outside/secret.txt"}) {
    SCOPED_TRACE(target);
    t.write("tree/f.txt", "mine");
    Walker walker(t.at("tree"));
    WalkEntry e;
    ASSERT_TRUE(walkTo(walker, e, "/f.txt"));
    ASSERT_EQ(e.type, EntryType::kFile);
    // A writer waits for a reader to come; opening the FIFO would let it go.
    std::atomic<bool> writerGone = false;
    std::thread writer([&] {
      const int fd = ::open(t.at("outside/fifo").c_str(), O_WRONLY);
      writerGone = true;
      if (fd >= 0) ::close(fd);
    });
    ASSERT_EQ(std::remove(t.at("tree/f.txt").c_str()), 0);
    ASSERT_EQ(symlink(t.at(target).c_str(), t.at("tree/f.txt").c_str()), 0);
    RandomAccessFile file;
    EXPECT_EQ(file.open(e), OpenResult::kFailed);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(writerGone);
    // Let the writer go.
    const int reader = ::open(t.at("outside/fifo").c_str(), O_RDONLY | O_NONBLOCK);
    writer.join();
    ::close(reader);
    ASSERT_EQ(std::remove(t.at("tree/f.txt").c_str()), 0);
  }
}

// The open descriptors of this process.
int openDescriptors() {
  int n = 0;
  for ([[maybe_unused]] const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n - 1;  // the listing's own
}

// A chain of folders "d0/d1/..." of the given depth under root, each holding "e.txt" (which
// sorts after the folder inside it), the deepest "leaf.txt"; returns the deepest folder.
std::string makeChain(const test::TempDir& t, int depth) {
  std::string rel = "tree";
  for (int i = 0; i < depth; ++i) {
    rel += "/d" + std::to_string(i);
    t.write(rel + "/e.txt", "");
  }
  t.write(rel + "/leaf.txt", "");
  return rel;
}

// However deep the tree, the walk holds no more than kHeldFolders folders, and finds again
// those it let go on its way back up.
TEST(WalkTest, DeepTreeHoldsABoundedNumberOfFolders) {
  if (!std::filesystem::exists("/proc/self/fd")) GTEST_SKIP() << "no /proc to count them by";
  test::TempDir t;
  const int depth = 3 * static_cast<int>(Walker::kHeldFolders);
  makeChain(t, depth);
  const int before = openDescriptors();
  int most = 0;
  int files = 0;
  Walker walker(t.at("tree"));
  WalkEntry e;
  while (walker.next(e)) {
    most = std::max(most, openDescriptors() - before);
    files += e.isDir ? 0 : 1;
  }
  EXPECT_EQ(files, depth + 1);
  EXPECT_LE(most, static_cast<int>(Walker::kHeldFolders));
  EXPECT_EQ(openDescriptors(), before);
}

// A folder the walk let go of is taken up again only if it is the folder it listed. Here the
// walk is deep in the chain when d4 is moved out of d3, so that d4's ".." no longer leads back,
// and d3 is replaced: d3 is looked for again from the root, name by name, and the folder now
// in its place is not walked; nor is the rest of the one it replaced, which can no longer be
// found. The folders above it are found again as they were, and their rest is walked.
TEST(WalkTest, FolderLetGoAndReplacedIsNotTakenForTheOneListed) {
  test::TempDir t;
  const int depth = static_cast<int>(Walker::kHeldFolders) + 4;
  makeChain(t, depth);
  t.write("tree/r.txt", "");
  const std::string root = t.at("tree");
  Walker walker(root);
  WalkEntry e;
  ASSERT_TRUE(walkTo(walker, e, "/leaf.txt"));
  std::filesystem::rename(t.at("tree/d0/d1/d2/d3/d4"), t.at("tree/moved"));
  std::filesystem::rename(t.at("tree/d0/d1/d2/d3"), t.at("tree/old3"));
  t.write("tree/d0/d1/d2/d3/z.txt", "");
  // The folders still held are walked as listed, wherever they are now.
  std::vector<std::string> chain = {""};
  for (int i = 0; i < depth; ++i) chain.push_back(chain.back() + "/d" + std::to_string(i));
  std::string expected;
  // d11 is done with leaf.txt; d3's rest is lost.
  for (int i = depth - 2; i >= 0; --i) {
    if (i != 3) expected += chain[static_cast<std::size_t>(i) + 1] + "/e.txt ";
  }
  expected += "/r.txt ";
  EXPECT_EQ(relativeRest(walker, root), expected);
}

}  // namespace
}  // namespace ostrevo::fs
