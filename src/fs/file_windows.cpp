#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "fs/file.h"
#include "fs/internal/handle_windows.h"
#include "fs/internal/walk_platform.h"
#include "fs/internal/walk_windows.h"
#include "fs/internal/wide_windows.h"
#include "fs/path.h"

namespace ostrevo::fs {

using namespace internal;
namespace {

// Shared with every other opener, so that a document open in an editor, or a file that
// another program is writing, renaming or deleting, can still be read.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// True when h is open on a regular file on disk; its size in *size.
bool isRegularOnDisk(HANDLE h, std::uint64_t* size) {
  // Pipes and character devices (CON, NUL, COM1) are not files to search.
  if (GetFileType(h) != FILE_TYPE_DISK) return false;
  // One query for both; GetFileInformationByHandle would also ask the volume for its serial.
  FILE_STANDARD_INFO info;
  if (GetFileInformationByHandleEx(h, FileStandardInfo, &info, sizeof info) == 0 ||
      info.Directory != 0) {
    return false;
  }
  *size = static_cast<std::uint64_t>(info.EndOfFile.QuadPart);
  return true;
}

// Takes *h over into *handle if it is open on a regular file on disk, its size in *size;
// otherwise leaves it to close.
bool keepIfRegular(FileHandle* h, std::intptr_t* handle, std::uint64_t* size) {
  // Handles are small positive numbers; -1 stays "closed".
  if (!isRegularOnDisk(h->get(), size) || reinterpret_cast<std::intptr_t>(h->get()) < 0) {
    return false;
  }
  *handle = reinterpret_cast<std::intptr_t>(h->release());
  return true;
}

// Opens path for reading, links followed.
OpenResult openByPath(const std::string& path, FileHandle* out) {
  if (path.empty() || hasNul(path)) return OpenResult::kFailed;
  const std::wstring wide = toWidePath(path);
  // Without FILE_FLAG_BACKUP_SEMANTICS a directory does not open.
  FileHandle h(CreateFileW(wide.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!h.valid()) {
    return isShortOfDescriptors(GetLastError()) ? OpenResult::kShort : OpenResult::kFailed;
  }
  *out = std::move(h);
  return OpenResult::kOpened;
}

}  // namespace

RandomAccessFile::~RandomAccessFile() {
  if (handle_ >= 0) CloseHandle(toHandle(handle_));
}

bool RandomAccessFile::open(const std::string& path) {
  if (handle_ >= 0) return false;
  FileHandle h;
  return openByPath(path, &h) == OpenResult::kOpened && keepIfRegular(&h, &handle_, &size_);
}

OpenResult RandomAccessFile::open(const WalkEntry& entry) {
  if (handle_ >= 0) return OpenResult::kFailed;
  bool followLink = false;
  switch (entry.type) {
    case EntryType::kFile:
      // Listed as a regular file: a link put in its place since is refused, not followed.
      // (The root, typed by following links, is opened by its path the same way.)
      break;
    case EntryType::kLink:
    case EntryType::kUnknown:
      if (!leadsToFile(entry)) return OpenResult::kFailed;
      followLink = true;
      break;
    case EntryType::kDirectory:
    case EntryType::kSpecial:
      return OpenResult::kFailed;
  }
  FileHandle h;
  const OpenResult opened =
      entry.folder ? openInFolder(toHandle(entry.folder->handle()), entry.name,
                                  FILE_READ_DATA | FILE_READ_ATTRIBUTES,
                                  FILE_NON_DIRECTORY_FILE | FILE_SEQUENTIAL_ONLY, followLink, &h)
                   : openByPath(entry.path, &h);
  if (opened != OpenResult::kOpened) return opened;
  return keepIfRegular(&h, &handle_, &size_) ? OpenResult::kOpened : OpenResult::kFailed;
}

// Windows reads ahead within a file opened for a sequential scan but takes no hint for a file
// not yet read.
void RandomAccessFile::willNeed(std::uint64_t /*n*/) const {}

std::int64_t RandomAccessFile::readSomeAt(std::uint64_t offset, char* buf, std::size_t n) const {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(offset);
  where.OffsetHigh = static_cast<DWORD>(offset >> 32);
  // ReadFile takes a DWORD count; callers ask for far less anyway.
  const auto ask = static_cast<DWORD>(std::min(n, std::size_t{1} << 30));
  DWORD r = 0;
  if (ReadFile(toHandle(handle_), buf, ask, &r, &where) != 0) return r;
  return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
}

bool isRegularFile(const std::string& path) {
  if (path.empty() || hasNul(path)) return false;
  const std::optional<DWORD> attrs = attributesFollowingLinks(toWidePath(path));
  return attrs && (*attrs & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

bool isDirectory(const std::string& path) {
  if (path.empty() || hasNul(path)) return false;
  const std::optional<DWORD> attrs = attributesFollowingLinks(toWidePath(path));
  return attrs && (*attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::optional<std::string> currentDirectory() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(buf.size()), buf.data());
    if (n == 0) return std::nullopt;
    if (n < buf.size()) {
      buf.resize(n);
      return toUtf8(buf);
    }
    buf.resize(n);  // n counts the terminating NUL when the buffer was too small
  }
}

// Windows sets no limit on a process's handles short of what memory allows.
bool hasSeekPenalty(const std::string& path) {
  // The volume the path lies on, by its GUID name, whose device the storage query goes to.
  const std::wstring wide = toWidePath(path);
  wchar_t mountPoint[MAX_PATH + 1];
  wchar_t volume[MAX_PATH + 1];
  if (GetVolumePathNameW(wide.c_str(), mountPoint, MAX_PATH + 1) == 0 ||
      GetVolumeNameForVolumeMountPointW(mountPoint, volume, MAX_PATH + 1) == 0) {
    return false;
  }
  std::wstring device(volume);
  if (!device.empty() && device.back() == L'\\') device.pop_back();  // the volume, not its root
  // No access asked: a storage query needs none, and an ordinary user may make it.
  const FileHandle h(CreateFileW(device.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr));
  if (!h.valid()) return false;
  STORAGE_PROPERTY_QUERY query = {};
  query.PropertyId = StorageDeviceSeekPenaltyProperty;
  query.QueryType = PropertyStandardQuery;
  DEVICE_SEEK_PENALTY_DESCRIPTOR penalty = {};
  DWORD bytes = 0;
  if (DeviceIoControl(h.get(), IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, &penalty,
                      sizeof penalty, &bytes, nullptr) == 0 ||
      bytes < sizeof penalty) {
    return false;
  }
  return penalty.IncursSeekPenalty != FALSE;
}

std::uint64_t blocksReadByThisThread() { return 0; }

std::size_t spareDescriptors(std::size_t max) { return max; }

}  // namespace ostrevo::fs
