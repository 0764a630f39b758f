// What only Windows file reading has: sharing modes, names that are not valid UTF-16, and names
// that the usual path rules read as something else.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <utility>

#include "fs/file.h"
#include "fs/internal/handle_windows.h"
#include "fs/internal/wide_windows.h"
#include "fs/walk.h"
#include "test_util.h"

namespace ostrevo::fs {
namespace {

using namespace internal;

// Opens path (creating the file if need be) the way another program would.
FileHandle openHandle(const std::wstring& path, DWORD access, DWORD share) {
  return FileHandle(CreateFileW(path.c_str(), access, share, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
}

// A file another program holds open, as an editor writing it or an office program with the
// document open do, is still read.
TEST(FileWindowsTest, FilesOpenElsewhereAreStillRead) {
  test::TempDir t;
  struct Case {
    const char* what;
    DWORD access;
    DWORD share;
  };
  const Case cases[] = {
      {"being written, others may read and write", GENERIC_WRITE,
       FILE_SHARE_READ | FILE_SHARE_WRITE},
      {"open for editing, others may only read", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ},
      {"open for reading, others may read and delete", GENERIC_READ,
       FILE_SHARE_READ | FILE_SHARE_DELETE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string p = t.write("held.txt", "held text");
    const FileHandle other = openHandle(toWidePath(p), c.access, c.share);
    ASSERT_NE(other.get(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(test::readFilePrefix(p, 100), "held text");
    RandomAccessFile f;
    ASSERT_TRUE(f.open(p));
    char buf[4] = {};
    EXPECT_EQ(f.readAt(5, buf, sizeof buf), 4u);
    EXPECT_EQ(std::string(buf, 4), "text");
  }
}

// A file another program keeps to itself cannot be opened: it gives no text, and the search
// goes on.
TEST(FileWindowsTest, FilesLockedByOthersGiveNoText) {
  test::TempDir t;
  const std::string p = t.write("locked.txt", "secret");
  const FileHandle other = openHandle(toWidePath(p), GENERIC_READ | GENERIC_WRITE, 0);
  ASSERT_NE(other.get(), INVALID_HANDLE_VALUE);
  EXPECT_EQ(test::readFilePrefix(p, 100), "");
  RandomAccessFile f;
  EXPECT_FALSE(f.open(p));
}

// A name holding a lone surrogate has no UTF-8 form; the walk names it in the generalised
// form (the surrogate as three bytes) and the file is still opened by that name.
TEST(FileWindowsTest, NamesThatAreNotValidUtf16AreStillRead) {
  test::TempDir t;
  const std::wstring name = L"bad\xD800name.txt";
  {
    const FileHandle h = openHandle(toWidePath(t.path()) + L"\\" + name, GENERIC_WRITE, 0);
    if (h.get() == INVALID_HANDLE_VALUE) {
      GTEST_SKIP() << "this file system does not take names with lone surrogates";
    }
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h.get(), "word", 4, &n, nullptr));
  }
  Walker walker(t.path());
  WalkEntry e;
  std::string found;
  while (walker.next(e)) {
    if (!e.isDir) found = e.path;
  }
  const std::string utf8Name = "bad\xED\xA0\x80name.txt";
  ASSERT_EQ(found, t.path() + "\\" + utf8Name);
  EXPECT_EQ(toWide(utf8Name), name);
  EXPECT_EQ(test::readFilePrefix(found, 100), "word");
}

// Names that the usual path rules take for a device ("nul.txt") or strip ("sub." is "sub")
// still name the listed file when opened relative to the folder it was listed in; the printed
// path stays as the walk formed it.
TEST(FileWindowsTest, TheWalkOpensTheEntryItListed) {
  test::TempDir t;
  const std::wstring root = toWidePath(t.path());
  ASSERT_TRUE(root.starts_with(L"\\\\?\\"));
  // The usual rules cannot remove these names (and Wine hangs trying), so they go the way they
  // came, before the folder does.
  struct Cleanup {
    const std::wstring& root;
    ~Cleanup() {
      for (const wchar_t* name : {L"nul.txt", L"COM1.txt", L"sub\\real.txt", L"sub.\\dot.txt"}) {
        DeleteFileW((root + L"\\" + name).c_str());
      }
      RemoveDirectoryW((root + L"\\sub").c_str());
      RemoveDirectoryW((root + L"\\sub.").c_str());
    }
  } cleanup{root};
  ASSERT_TRUE(CreateDirectoryW((root + L"\\sub").c_str(), nullptr));
  if (CreateDirectoryW((root + L"\\sub.").c_str(), nullptr) == 0) {
    GTEST_SKIP() << "this file system does not take names ending in a dot";
  }
  const std::pair<const wchar_t*, const char*> files[] = {
      {L"nul.txt", "in nul.txt"},
      {L"COM1.txt", "in COM1.txt"},
      {L"sub\\real.txt", "in sub"},
      {L"sub.\\dot.txt", "in sub."},
  };
  for (const auto& [name, text] : files) {
    const FileHandle h = openHandle(root + L"\\" + name, GENERIC_WRITE, 0);
    ASSERT_NE(h.get(), INVALID_HANDLE_VALUE);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h.get(), text, static_cast<DWORD>(strlen(text)), &n, nullptr));
  }
  std::string seen;
  Walker walker(t.path());
  WalkEntry e;
  while (walker.next(e)) {
    if (e.isDir) continue;
    EXPECT_TRUE(leadsToFile(e)) << e.path;
    RandomAccessFile f;
    ASSERT_EQ(f.open(e), OpenResult::kOpened) << e.path;
    std::string text(100, '\0');
    text.resize(f.readAt(0, text.data(), text.size()));
    seen += e.path.substr(t.path().size()) + "=" + text + ";";
  }
  EXPECT_EQ(seen,
            "\\COM1.txt=in COM1.txt;\\nul.txt=in nul.txt;\\sub\\real.txt=in sub;"
            "\\sub.\\dot.txt=in sub.;");
}

}  // namespace
}  // namespace ostrevo::fs
