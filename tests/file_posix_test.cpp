// What only POSIX file reading meets: FIFOs, devices and links made by any user.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fs/file.h"
#include "posix_test_util.h"
#include "test_util.h"

namespace ostrevo::fs {
namespace {

TEST(FileTest, OnlyRegularFilesGiveTextNotFifosOrDevices) {
  test::TempDir t;
  t.write("file", "content");
  t.mkdir("dir");
  ASSERT_NO_FATAL_FAILURE(test::makeSpecialEntries(t));
  EXPECT_EQ(test::readFilePrefix(t.at("fifo"), 100), "");  // must not wait for a writer
  EXPECT_EQ(test::readFilePrefix(t.at("to-fifo"), 100), "");
  EXPECT_EQ(test::readFilePrefix(t.at("to-nothing"), 100), "");
  EXPECT_EQ(test::readFilePrefix(t.at("to-file"), 100), "content");
  EXPECT_EQ(test::readFilePrefix("/dev/null", 100), "");
}

TEST(FileTest, IsDirectoryFollowsLinksToFolders) {
  test::TempDir t;
  t.write("file", "x");
  t.mkdir("dir");
  ASSERT_NO_FATAL_FAILURE(test::makeSpecialEntries(t));
  EXPECT_TRUE(isDirectory(t.at("to-dir")));
}

TEST(FileTest, IsRegularFileFollowsLinksAndRefusesFifosAndDevices) {
  test::TempDir t;
  t.write("file", "x");
  t.mkdir("dir");
  ASSERT_NO_FATAL_FAILURE(test::makeSpecialEntries(t));
  struct Case {
    std::string path;
    bool file;
  };
  const Case cases[] = {
      {t.at("fifo"), false},      {t.at("to-file"), true}, {t.at("to-fifo"), false},
      {t.at("to-device"), false}, {t.at("to-dir"), false}, {t.at("to-nothing"), false},
      {"/dev/null", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isRegularFile(c.path), c.file) << c.path;
}

TEST(FileTest, RandomAccessRefusesFifos) {
  test::TempDir t;
  ASSERT_EQ(mkfifo(t.at("p.docx").c_str(), 0600), 0);
  RandomAccessFile fifo;
  EXPECT_FALSE(fifo.open(t.at("p.docx")));
}

// What opening until refused gives: the count spareDescriptors must tell, up to max.
std::size_t openableNow(std::size_t max) {
  std::vector<int> taken;
  while (taken.size() < max) {
    const int fd = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) break;
    taken.push_back(fd);
  }
  for (const int fd : taken) ::close(fd);
  return taken.size();
}

TEST(FileTest, SpareDescriptorsAreThoseThatCanStillBeOpened) {
  rlimit before;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
  // Descriptors open in a row, one closed among them (a hole below the limit), and limits
  // that fall below, among and above them: a descriptor numbered at or over the limit leaves
  // every number below it free.
  std::vector<int> held(8);
  for (int& fd : held) fd = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(held.front(), 0);
  ASSERT_GE(held.back(), 0);
  ::close(held[3]);
  const rlim_t top = static_cast<rlim_t>(held.back());
  struct Case {
    rlim_t limit;
    std::size_t max;
  };
  const Case cases[] = {{top + 20, 1000},
                        {top + 20, 5},
                        {top + 1, 1000},
                        {top, 1000},
                        {static_cast<rlim_t>(held[4]), 1000},
                        {static_cast<rlim_t>(held[2]), 1000}};
  for (const Case& c : cases) {
    if (c.limit > before.rlim_max) continue;
    rlimit low = before;
    low.rlim_cur = c.limit;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    const std::size_t told = spareDescriptors(c.max);
    const std::size_t real = openableNow(c.max);
    setrlimit(RLIMIT_NOFILE, &before);
    EXPECT_EQ(told, real) << "limit " << c.limit << ", max " << c.max;
  }
  for (std::size_t i = 0; i < held.size(); ++i) {
    if (i != 3) ::close(held[i]);
  }
}

}  // namespace
}  // namespace ostrevo::fs
