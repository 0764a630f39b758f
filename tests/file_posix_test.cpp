// What only POSIX file reading meets: FIFOs, devices and links made by any user.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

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

}  // namespace
}  // namespace ostrevo::fs
