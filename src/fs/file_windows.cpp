#include <windows.h>

#include <algorithm>
#include <cstring>

#include "fs/file.h"
#include "fs/internal/handle_windows.h"
#include "fs/internal/wide_windows.h"
#include "fs/path.h"

namespace ostrevo::fs {
namespace {

// Shared with every other opener, so that a document open in an editor, or a file that
// another program is writing, renaming or deleting, can still be read.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens path for reading if it is a regular file on disk (links followed); its size in *size.
FileHandle openRegularFile(const std::string& path, std::uint64_t* size) {
  if (path.empty() || hasNul(path)) return {};
  const std::wstring wide = toWidePath(path);
  // Without FILE_FLAG_BACKUP_SEMANTICS a directory does not open.
  FileHandle h(CreateFileW(wide.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!h.valid()) return {};
  // Pipes and character devices (CON, NUL, COM1) are not files to search.
  if (GetFileType(h.get()) != FILE_TYPE_DISK) return {};
  // One query for both; GetFileInformationByHandle would also ask the volume for its serial.
  FILE_STANDARD_INFO info;
  if (!GetFileInformationByHandleEx(h.get(), FileStandardInfo, &info, sizeof info) ||
      info.Directory) {
    return {};
  }
  *size = static_cast<std::uint64_t>(info.EndOfFile.QuadPart);
  return h;
}

}  // namespace

RandomAccessFile::~RandomAccessFile() {
  if (handle_ >= 0) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

bool RandomAccessFile::open(const std::string& path) {
  if (handle_ >= 0) return false;
  std::uint64_t size = 0;
  FileHandle h = openRegularFile(path, &size);
  // Handles from CreateFileW are small positive numbers; -1 stays "closed".
  if (!h.valid() || reinterpret_cast<std::intptr_t>(h.get()) < 0) return false;
  handle_ = reinterpret_cast<std::intptr_t>(h.release());
  size_ = size;
  return true;
}

// Windows reads ahead within a file opened for a sequential scan but takes no hint for a file
// not yet read.
void RandomAccessFile::willNeed(std::uint64_t) const {}

std::int64_t RandomAccessFile::readSomeAt(std::uint64_t offset, char* buf, std::size_t n) const {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(offset);
  where.OffsetHigh = static_cast<DWORD>(offset >> 32);
  // ReadFile takes a DWORD count; callers ask for far less anyway.
  const auto ask = static_cast<DWORD>(std::min(n, std::size_t{1} << 30));
  DWORD r = 0;
  if (ReadFile(reinterpret_cast<HANDLE>(handle_), buf, ask, &r, &where)) return r;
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

}  // namespace ostrevo::fs
