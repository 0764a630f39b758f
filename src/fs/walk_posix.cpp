/*
 * Opens, lists and identifies folders through POSIX descriptors, so that entries can be reached by
 * name relative to a held folder. The open functions pass their descriptor to adopt, which wraps
 * it in a shared Folder or sorts the error into a shortage or a plain failure; the Folder closes
 * it when destroyed. Listing and the queries on a Folder work on that same descriptor.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "fs/internal/walk_platform.h"
#include "fs/path.h"
#include "fs/walk.h"

namespace ostrevo::fs::internal {
namespace {

EntryType typeOfListed(unsigned char dType) {
  switch (dType) {
    case DT_DIR:
      return EntryType::kDirectory;
    case DT_REG:
      return EntryType::kFile;
    case DT_LNK:
      return EntryType::kLink;
    // Some file systems leave the type out of a listing; entryTypeAt can then find it by name.
    case DT_UNKNOWN:
      return EntryType::kUnknown;
    default:
      return EntryType::kSpecial;
  }
}

EntryType typeOfMode(mode_t mode) {
  if (S_ISDIR(mode)) return EntryType::kDirectory;
  if (S_ISREG(mode)) return EntryType::kFile;
  if (S_ISLNK(mode)) return EntryType::kLink;
  return EntryType::kSpecial;
}

int fd(const Folder& folder) { return static_cast<int>(folder.handle()); }

// Takes ownership of opened. It must run straight after the open, since errno alone tells why a
// negative value came back. *out is set only on kOpened.
OpenResult adopt(int opened, std::shared_ptr<Folder>* out) {
  if (opened < 0) return isShortOfDescriptors(errno) ? OpenResult::kShort : OpenResult::kFailed;
  try {
    *out = std::make_shared<Folder>(opened);
  } catch (const std::bad_alloc&) {
    ::close(opened);  // the folder was never made, so nothing else closes it
    return OpenResult::kShort;
  }
  return OpenResult::kOpened;
}

// O_NOFOLLOW refuses a link at the name itself; O_DIRECTORY anything but a folder.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC;

// The listing reads straight into this, so that listing a folder needs no descriptor beyond
// the folder's own (fdopendir would take that one over, and closedir close it).
constexpr std::size_t kListingBytes = std::size_t{32} * 1024;

}  // namespace

Folder::~Folder() { ::close(static_cast<int>(handle_)); }

bool isShortOfDescriptors(std::int64_t error) {
  return error == EMFILE || error == ENFILE || error == ENOMEM;
}

OpenResult openFolderByPath(const std::string& path, std::shared_ptr<Folder>* out) {
  // c_str() would end at an embedded NUL for the system, which would then open a shorter path than
  // the one given.
  if (hasNul(path)) return OpenResult::kFailed;
  return adopt(::open(path.c_str(), kFolderFlags), out);
}

OpenResult openChildFolder(const Folder& parent, const std::string& name,
                           std::shared_ptr<Folder>* out) {
  if (hasNul(name)) return OpenResult::kFailed;
  return adopt(::openat(fd(parent), name.c_str(), kFolderFlags | O_NOFOLLOW), out);
}

OpenResult openParentFolder(const Folder& folder, std::shared_ptr<Folder>* out) {
  return adopt(::openat(fd(folder), "..", kFolderFlags | O_NOFOLLOW), out);
}

// Appends to out, which should come in empty: after an error, its holding entries is what makes
// the result true.
bool listFolder(const Folder& folder, std::vector<DirEntry>& out) {
  thread_local std::unique_ptr<char[]> buf;
  if (!buf) buf = std::make_unique<char[]>(kListingBytes);
  for (;;) {
    const ssize_t n = ::getdents64(fd(folder), buf.get(), kListingBytes);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return !out.empty();  // entries read before an error are kept
    }
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const dirent64*>(buf.get() + at);
      // Records vary in length, so d_reclen leads to the next. Stepping before the dot test keeps
      // the continue from looping on one record.
      at += e->d_reclen;
      const char* name = e->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      out.push_back(DirEntry{name, typeOfListed(e->d_type)});
    }
  }
}

// An inode number is unique only within its device, so the two together identify a folder.
std::optional<FolderId> folderId(const Folder& folder) {
  struct stat st;
  if (::fstat(fd(folder), &st) != 0) return std::nullopt;
  return FolderId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// With followLink, a link whose target is missing gives nullopt; without it, the link itself is
// described, as kLink.
std::optional<EntryType> entryTypeAt(const Folder& folder, const std::string& name,
                                     bool followLink) {
  if (hasNul(name)) return std::nullopt;
  struct stat st;
  if (::fstatat(fd(folder), name.c_str(), &st, followLink ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
    return std::nullopt;
  }
  return typeOfMode(st.st_mode);
}

std::optional<EntryType> entryTypeByPath(const std::string& path) {
  if (hasNul(path)) return std::nullopt;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return typeOfMode(st.st_mode);
}

}  // namespace ostrevo::fs::internal
