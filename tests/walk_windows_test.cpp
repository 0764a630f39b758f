// What only the Windows walk has: which listed entries it takes for links, entries swapped for
// junctions and links after the listing, trees deeper than any path Windows takes, and the
// errors that say the process ran short of handles.
#include <gtest/gtest.h>
#include <windows.h>
#include <winioctl.h>
#include <winternl.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fs/file.h"
#include "fs/internal/handle_windows.h"
#include "fs/internal/nt_windows.h"
#include "fs/internal/walk_platform.h"
#include "fs/internal/walk_windows.h"
#include "fs/internal/wide_windows.h"
#include "fs/walk.h"
#include "test_util.h"

namespace ostrevo::fs {
namespace {

using namespace internal;

TEST(WalkWindowsTest, OnlyReparsePointsThatNameAnotherPlaceAreLinks) {
  constexpr DWORD kDir = FILE_ATTRIBUTE_DIRECTORY;
  constexpr DWORD kReparse = FILE_ATTRIBUTE_REPARSE_POINT;
  struct Case {
    const char* what;
    DWORD attributes;
    DWORD tag;
    bool link;
  };
  const Case cases[] = {
      {"plain folder", kDir, 0, false},
      {"plain file", FILE_ATTRIBUTE_ARCHIVE, 0, false},
      {"tag without the reparse attribute", kDir, IO_REPARSE_TAG_SYMLINK, false},
      {"symbolic link to a folder", kDir | kReparse, IO_REPARSE_TAG_SYMLINK, true},
      {"symbolic link to a file", kReparse, IO_REPARSE_TAG_SYMLINK, true},
      {"junction", kDir | kReparse, IO_REPARSE_TAG_MOUNT_POINT, true},
      {"Unix link as Wine lists it", kDir | kReparse, 0, true},
      {"cloud placeholder folder", kDir | kReparse, IO_REPARSE_TAG_CLOUD_3, false},
      {"cloud placeholder file", kReparse | FILE_ATTRIBUTE_ARCHIVE, IO_REPARSE_TAG_CLOUD, false},
      {"deduplicated file", kReparse, IO_REPARSE_TAG_DEDUP, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isLinkListing(c.attributes, c.tag), c.link) << c.what;
  }
}

// NtCreateFile reports a status, CreateFileW a system error code: both are asked about, and a
// status is a negative number as NTSTATUS holds it.
TEST(WalkWindowsTest, OnlyErrorsOfResourcesAreShortOfHandles) {
  struct Case {
    const char* what;
    std::int64_t error;
    bool isShort;
  };
  const Case cases[] = {
      {"STATUS_INSUFFICIENT_RESOURCES", kStatusInsufficientResources, true},
      {"STATUS_NO_MEMORY", kStatusNoMemory, true},
      {"STATUS_NO_MEMORY, unsigned", static_cast<std::uint32_t>(kStatusNoMemory), true},
      {"ERROR_NO_SYSTEM_RESOURCES", ERROR_NO_SYSTEM_RESOURCES, true},
      {"ERROR_TOO_MANY_OPEN_FILES", ERROR_TOO_MANY_OPEN_FILES, true},
      {"ERROR_NOT_ENOUGH_MEMORY", ERROR_NOT_ENOUGH_MEMORY, true},
      {"STATUS_ACCESS_DENIED", static_cast<NTSTATUS>(0xC0000022), false},
      {"STATUS_OBJECT_NAME_NOT_FOUND", static_cast<NTSTATUS>(0xC0000034), false},
      {"ERROR_ACCESS_DENIED", ERROR_ACCESS_DENIED, false},
      {"ERROR_SHARING_VIOLATION", ERROR_SHARING_VIOLATION, false},
      {"ERROR_PATH_NOT_FOUND", ERROR_PATH_NOT_FOUND, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isShortOfDescriptors(c.error), c.isShort) << c.what;
  }
}

// Makes link a junction to the folder target, as any user may on NTFS; false where the system
// cannot (Wine 8 takes no reparse points).
bool makeJunction(const std::string& target, const std::string& link) {
  const std::wstring linkPath = toWidePath(link);
  const std::wstring full = toWidePath(target);
  if (!full.starts_with(L"\\\\?\\") || full.starts_with(L"\\\\?\\UNC\\")) return false;
  const std::wstring print = full.substr(4);
  const std::wstring substitute = L"\\??\\" + print;
  // The mount point form of REPARSE_DATA_BUFFER, which MinGW's headers leave out: tag, length
  // of what follows the first 8 bytes, the offsets and lengths of the two names, then the
  // names, each ending in a NUL.
  const std::size_t names = (substitute.size() + 1 + print.size() + 1) * sizeof(wchar_t);
  std::vector<unsigned char> buf(16 + names);
  const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
  const USHORT fields[] = {
      static_cast<USHORT>(8 + names),
      0,
      0,
      static_cast<USHORT>(substitute.size() * sizeof(wchar_t)),
      static_cast<USHORT>((substitute.size() + 1) * sizeof(wchar_t)),
      static_cast<USHORT>(print.size() * sizeof(wchar_t)),
  };
  std::memcpy(buf.data(), &tag, sizeof tag);
  std::memcpy(buf.data() + 4, fields, sizeof fields);
  std::memcpy(buf.data() + 16, substitute.c_str(), (substitute.size() + 1) * sizeof(wchar_t));
  std::memcpy(buf.data() + 16 + (substitute.size() + 1) * sizeof(wchar_t), print.c_str(),
              (print.size() + 1) * sizeof(wchar_t));
  if (CreateDirectoryW(linkPath.c_str(), nullptr) == 0) return false;
  bool made = false;
  {
    const FileHandle h(CreateFileW(linkPath.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                   nullptr));
    DWORD n = 0;
    made =
        h.valid() && DeviceIoControl(h.get(), FSCTL_SET_REPARSE_POINT, buf.data(),
                                     static_cast<DWORD>(buf.size()), nullptr, 0, &n, nullptr) != 0;
  }
  if (!made) RemoveDirectoryW(linkPath.c_str());
  return made;
}

// The walk lists a folder, then a folder or file in it is swapped for a link to what lies
// outside the tree, then the walk goes on: the link is neither entered nor read through, as
// it would be by its path.
TEST(WalkWindowsTest, EntriesSwappedForLinksAfterTheListingAreNotFollowed) {
  struct Case {
    const char* what;
    const char* name;  // in the folder walked
    bool folder;
    bool junction;
    const char* seen;
  };
  const Case cases[] = {
      {"folder swapped for a junction", "dir", true, true, "dir/ file.txt opened "},
      {"folder swapped for a symbolic link", "dir", true, false, "dir/ file.txt opened "},
      {"file swapped for a symbolic link", "file.txt", false, false,
       "dir/ inside.txt opened file.txt refused "},
  };
  int made = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir t;
    const std::string root = t.mkdir("root");
    t.write("root/dir/inside.txt", "inside");
    t.write("root/file.txt", "file");
    t.write("outside/secret.txt", "secret");
    Walker walker(root);
    WalkEntry e;
    ASSERT_TRUE(walker.next(e));  // the root, listed now
    const std::string listed = root + "\\" + c.name;
    ASSERT_TRUE(MoveFileW(toWidePath(listed).c_str(), toWidePath(t.at("moved")).c_str()));
    const std::string target = c.folder ? t.at("outside") : t.at("outside/secret.txt");
    if (c.junction ? !makeJunction(target, listed) : !test::makeLink(target, listed, c.folder)) {
      continue;
    }
    ++made;
    // By its path the link leads outside.
    ASSERT_TRUE(isRegularFile(c.folder ? listed + "\\secret.txt" : listed));
    std::string seen;
    while (walker.next(e)) {
      seen += std::string(e.name) + (e.isDir ? "/ " : " ");
      if (e.isDir) continue;
      RandomAccessFile f;
      seen += f.open(e) == OpenResult::kOpened ? "opened " : "refused ";
    }
    EXPECT_EQ(seen, c.seen);
  }
  if (made == 0) {
    GTEST_SKIP() << "this system makes no junctions or links (Wine 8: CreateSymbolicLinkW does "
                    "nothing and FSCTL_SET_REPARSE_POINT is not supported, and the Unix links "
                    "the end-to-end tests make show as reparse points only in listings)";
  }
}

// Makes name in parent, relative to its handle as the walk opens entries: a folder, or a file
// holding text. No path is formed, so the tree may go deeper than any the system takes.
FileHandle makeIn(HANDLE parent, const std::wstring& name, const std::string* text) {
  UNICODE_STRING ntName = ntString(name);
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &ntName, 0, parent, nullptr);
  IO_STATUS_BLOCK io;
  HANDLE h = nullptr;
  const ACCESS_MASK access = text != nullptr
                                 ? FILE_WRITE_DATA
                                 : FILE_LIST_DIRECTORY | FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY;
  const ULONG options = text != nullptr ? FILE_NON_DIRECTORY_FILE : FILE_DIRECTORY_FILE;
  if (!NT_SUCCESS(NtCreateFile(&h, access | SYNCHRONIZE, &attributes, &io, nullptr,
                               FILE_ATTRIBUTE_NORMAL, 0, FILE_CREATE,
                               options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0))) {
    return {};
  }
  FileHandle made(h);
  DWORD n = 0;
  if (text != nullptr &&
      WriteFile(h, text->data(), static_cast<DWORD>(text->size()), &n, nullptr) == 0) {
    return {};
  }
  return made;
}

// Renames each folder of a chain made by makeIn to "d", from the top down (each rename names
// a short path), so that the temporary folder can be removed by its paths. Wine cannot remove
// or rename anything whose Unix path is longer than the system's.
struct ShortenChain {
  std::string root;
  const std::vector<std::wstring>& names;

  ~ShortenChain() {
    FileHandle parent(CreateFileW(toWidePath(root).c_str(), FILE_LIST_DIRECTORY | SYNCHRONIZE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    for (const std::wstring& name : names) {
      FileHandle folder;
      if (!parent.valid() ||
          openInFolder(parent.get(), toUtf8(name), DELETE | FILE_LIST_DIRECTORY,
                       FILE_DIRECTORY_FILE, /*followLink=*/false, &folder) != OpenResult::kOpened) {
        return;
      }
      alignas(8) unsigned char buf[sizeof(FILE_RENAME_INFORMATION) + sizeof(wchar_t)] = {};
      auto* rename = reinterpret_cast<FILE_RENAME_INFORMATION*>(buf);
      rename->RootDirectory = parent.get();
      rename->FileNameLength = sizeof(wchar_t);
      rename->FileName[0] = L'd';
      IO_STATUS_BLOCK io;
      if (!NT_SUCCESS(
              NtSetInformationFile(folder.get(), &io, buf, sizeof buf, FileRenameInformation))) {
        return;
      }
      parent = std::move(folder);
    }
  }
};

// Thirty nested folders of 200-character names, a file in each: paths of over 6,000 UTF-16
// units, far beyond MAX_PATH, and beyond what Linux takes, so that under Wine only opening
// relative to each folder reaches the files. The root is given as it is and in its "\\?\"
// form; either way every file is found, under its whole path, and read.
TEST(WalkWindowsTest, TreesDeeperThanMaxPathAreWalkedAndReadWhole) {
  constexpr int kDepth = 30;
  test::TempDir t;
  std::vector<std::wstring> names;
  {
    FileHandle parent(CreateFileW(toWidePath(t.path()).c_str(),
                                  FILE_LIST_DIRECTORY | FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    ASSERT_TRUE(parent.valid());
    for (int level = 1; level <= kDepth; ++level) {
      // The folder sorts before "z.txt", so the walk comes back to each folder for its file
      // after the folders below it, finding again those it let go on the way down.
      char number[4];
      std::snprintf(number, sizeof number, "%03d", level);
      names.push_back(std::wstring(197, L'd') + toWide(number));
      FileHandle folder = makeIn(parent.get(), names.back(), nullptr);
      ASSERT_TRUE(folder.valid()) << level;
      const std::string text = "word " + std::to_string(level);
      ASSERT_TRUE(makeIn(folder.get(), L"z.txt", &text).valid()) << level;
      parent = std::move(folder);
    }
  }
  const ShortenChain shorten{t.path(), names};
  const std::string prefixed = toUtf8(toWidePath(t.path()));
  ASSERT_TRUE(prefixed.starts_with("\\\\?\\"));
  for (const std::string& root : {t.path(), prefixed}) {
    SCOPED_TRACE(root);
    std::vector<std::string> paths(1, root);  // of each level's folder, the root first
    for (const std::wstring& name : names) paths.push_back(paths.back() + "\\" + toUtf8(name));
    int folders = 0;
    int files = 0;
    int level = kDepth;  // the deepest file comes first
    Walker walker(root);
    WalkEntry e;
    while (walker.next(e)) {
      ASSERT_FALSE(e.error) << e.path;
      if (e.isDir) {
        EXPECT_EQ(e.path, paths[static_cast<std::size_t>(folders)]);
        ++folders;
        continue;
      }
      ASSERT_GE(level, 1);
      EXPECT_EQ(e.path, paths[static_cast<std::size_t>(level)] + "\\z.txt");
      RandomAccessFile f;
      ASSERT_EQ(f.open(e), OpenResult::kOpened) << level;
      std::string text(16, '\0');
      text.resize(f.readAt(0, text.data(), text.size()));
      EXPECT_EQ(text, "word " + std::to_string(level));
      ++files;
      --level;
    }
    EXPECT_EQ(folders, kDepth + 1);
    EXPECT_EQ(files, kDepth);
    EXPECT_GT(toWide(paths.back()).size(), std::size_t{6000});
  }
}

}  // namespace
}  // namespace ostrevo::fs
