/*
 * Checks reading files as a prefix, piece by piece and at chosen offsets, and telling directories
 * from regular files. Most tests put real files in a temporary directory of their own. The piece
 * reader runs on an in-memory file instead, which can fail a chosen read and counts the reads
 * made. Paths that cannot be read must give empty text, false or a failed open.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "fs/file.h"
#include "memory_file.h"
#include "test_util.h"

namespace ostrevo::fs {
namespace {

TEST(FileTest, ReadsAPrefixOfRegularFiles) {
  test::TempDir t;
  const std::string big(5000, 'x');
  const std::string p = t.write("a.txt", big);
  EXPECT_EQ(test::readFilePrefix(p, 100), big.substr(0, 100));
  EXPECT_EQ(test::readFilePrefix(p, 5000), big);
  // A cap above the file's size is no error: the 5000 bytes come back unpadded.
  EXPECT_EQ(test::readFilePrefix(p, 1 << 20), big);
  EXPECT_EQ(test::readFilePrefix(t.write("empty.txt", ""), 100), "");
}

TEST(FileTest, PrefixReaderStopsAtTheCapTheEndOrAnError) {
  struct Case {
    std::size_t size, maxBytes, pieceBytes;
    // Counted from 0, with -1 for no failure: 2 lets two pieces through and fails the third read.
    int failingRead;
    std::size_t wantBytes;
    int wantReads;
  } cases[] = {
      {0, 100, 8, -1, 0, 1},
      {5, 100, 8, -1, 5, 1},    // a short read is the end: one read for a small file
      {8, 100, 8, -1, 8, 2},    // a file of exactly one piece needs a second read to see its end
      {20, 100, 8, -1, 20, 3},  // 8, 8, 4
      {20, 16, 8, -1, 16, 2},   // no read past the cap
      {20, 12, 8, -1, 12, 2},   // the last piece is cut to the cap
      {20, 100, 8, 0, 0, 1},
      {20, 100, 8, 2, 0, 3},  // an error after good pieces still leaves no text
  };
  const std::string bytes = "abcdefghijklmnopqrst";
  PrefixReader reader;
  for (const Case& c : cases) {
    const test::MemoryFile file{std::string_view(bytes).substr(0, c.size), c.failingRead};
    // One reader serves all cases, so start must drop the text and state left by the case before.
    reader.start(c.maxBytes, c.pieceBytes);
    std::size_t pieces = 0;
    while (reader.readPiece(file)) {
      ++pieces;
      // The text accumulates: with 20 bytes and pieces of 8 it grows to 8, 16, then 20.
      EXPECT_EQ(reader.text(),
                bytes.substr(0, std::min({pieces * c.pieceBytes, c.maxBytes, c.size})));
    }
    // Checked again after the loop, because a failing read ends it and must also empty the text
    // already gathered.
    EXPECT_EQ(reader.text(), bytes.substr(0, c.wantBytes)) << c.size << "/" << c.maxBytes;
    EXPECT_EQ(file.reads, c.wantReads) << c.size << "/" << c.maxBytes;
  }
}

TEST(FileTest, OnlyRegularFilesGiveText) {
  test::TempDir t;
  t.mkdir("dir.txt");
  EXPECT_EQ(test::readFilePrefix(t.at("dir.txt"), 100), "");
  EXPECT_EQ(test::readFilePrefix(t.at("missing.txt"), 100), "");
  // The explicit length 10 keeps the NUL and the x after it; without it the string would end at
  // "real.txt".
  EXPECT_EQ(test::readFilePrefix(std::string("real.txt\0x", 10), 100), "");
}

TEST(FileTest, IsDirectoryFollowsLinks) {
  test::TempDir t;
  t.write("f.txt", "x");
  t.mkdir("d");
  EXPECT_TRUE(isDirectory(t.path()));
  EXPECT_TRUE(isDirectory(t.at("d")));
  EXPECT_FALSE(isDirectory(t.at("f.txt")));
  EXPECT_FALSE(isDirectory(t.at("none")));
  EXPECT_FALSE(isDirectory(""));
  // Up to the NUL this names an existing directory, so false shows the path is refused, not cut
  // short.
  EXPECT_FALSE(isDirectory(t.path() + std::string("\0", 1)));
}

TEST(FileTest, IsRegularFileFollowsLinksAndRefusesEverythingElse) {
  test::TempDir t;
  t.write("f.txt", "x");
  t.mkdir("d.txt");
  struct Case {
    std::string path;
    bool file;
  };
  const Case cases[] = {
      {t.at("f.txt"), true},
      {t.at("d.txt"), false},
      {t.at("missing.txt"), false},
      {"", false},
      {t.at("f.txt") + std::string("\0", 1), false},
  };
  for (const Case& c : cases) EXPECT_EQ(isRegularFile(c.path), c.file) << c.path;
}

TEST(FileTest, CurrentDirectoryIsKnown) {
  const auto cwd = currentDirectory();
  ASSERT_TRUE(cwd.has_value());
  EXPECT_TRUE(isDirectory(*cwd));
}

}  // namespace
}  // namespace ostrevo::fs

namespace ostrevo::fs {
namespace {

TEST(FileTest, RandomAccessReadsAnywhereInARegularFile) {
  test::TempDir t;
  const std::string p = t.write("z.bin", "0123456789");
  RandomAccessFile f;
  ASSERT_TRUE(f.open(p));
  EXPECT_EQ(f.size(), 10u);
  char buf[8];
  EXPECT_EQ(f.readAt(3, buf, 4), 4u);
  EXPECT_EQ(std::string(buf, 4), "3456");
  // Only 2 of the 10 bytes lie at or after offset 8; the rest of buf is not compared.
  EXPECT_EQ(f.readAt(8, buf, 8), 2u);
  EXPECT_EQ(std::string(buf, 2), "89");
  EXPECT_EQ(f.readAt(20, buf, 8), 0u);

  RandomAccessFile dir, missing;
  t.mkdir("d.docx");
  EXPECT_FALSE(dir.open(t.at("d.docx")));
  EXPECT_FALSE(missing.open(t.at("none.docx")));
}

}  // namespace
}  // namespace ostrevo::fs
