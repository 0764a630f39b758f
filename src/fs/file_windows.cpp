#include <windows.h>

#include <algorithm>
#include <cstring>

#include "fs/file.h"
#include "fs/path.h"
#include "fs/wide_windows.h"

namespace ostrevo::fs {
namespace {

// Closes the handle on every way out.
class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() {
    if (valid()) CloseHandle(h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return h_; }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  HANDLE release() {
    HANDLE h = h_;
    h_ = INVALID_HANDLE_VALUE;
    return h;
  }

 private:
  HANDLE h_;
};

// Shared with every other opener, so that a document open in an editor, or a file that
// another program is writing, renaming or deleting, can still be read.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens path for reading if it is a regular file on disk (links followed); its size in *size.
HANDLE openRegularFile(const std::string& path, std::uint64_t* size) {
  if (path.empty() || hasNul(path)) return INVALID_HANDLE_VALUE;
  const std::wstring wide = toWidePath(path);
  // Without FILE_FLAG_BACKUP_SEMANTICS a directory does not open.
  Handle h(CreateFileW(wide.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!h.valid()) return INVALID_HANDLE_VALUE;
  // Pipes and character devices (CON, NUL, COM1) are not files to search.
  if (GetFileType(h.get()) != FILE_TYPE_DISK) return INVALID_HANDLE_VALUE;
  // One query for both; GetFileInformationByHandle would also ask the volume for its serial.
  FILE_STANDARD_INFO info;
  if (!GetFileInformationByHandleEx(h.get(), FileStandardInfo, &info, sizeof info) ||
      info.Directory) {
    return INVALID_HANDLE_VALUE;
  }
  *size = static_cast<std::uint64_t>(info.EndOfFile.QuadPart);
  return h.release();
}

}  // namespace

std::size_t readFilePrefixInto(const std::string& path, std::size_t maxBytes, std::string& buf,
                               std::size_t pieceBytes,
                               const std::function<void(std::size_t)>& onPiece) {
  std::uint64_t size = 0;
  Handle h(openRegularFile(path, &size));
  if (!h.valid()) return 0;

  // Size the buffer by what the file says it holds, plus one byte to see the end of a file
  // that is exactly that long; a file that grew meanwhile is read on up to maxBytes.
  std::size_t want = maxBytes;
  if (size < maxBytes) want = static_cast<std::size_t>(size) + 1;
  std::size_t got = 0;
  for (;;) {
    if (got == want) {
      if (want >= maxBytes) break;
      want = std::min(maxBytes, want * 2 + 4096);
    }
    if (buf.size() < want) buf.resize(want);
    // ReadFile takes a DWORD count; pieces stay far below that anyway.
    const std::size_t ask = std::min({want - got, pieceBytes, std::size_t{1} << 30});
    DWORD n = 0;
    if (!ReadFile(h.get(), buf.data() + got, static_cast<DWORD>(ask), &n, nullptr)) {
      return 0;  // a read error gives no text at all
    }
    if (n == 0) break;
    got += n;
    if (onPiece) onPiece(got);
  }
  return got;
}

RandomAccessFile::~RandomAccessFile() {
  if (handle_ >= 0) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

bool RandomAccessFile::open(const std::string& path) {
  if (handle_ >= 0) return false;
  std::uint64_t size = 0;
  Handle h(openRegularFile(path, &size));
  // Handles from CreateFileW are small positive numbers; -1 stays "closed".
  if (!h.valid() || reinterpret_cast<std::intptr_t>(h.get()) < 0) return false;
  handle_ = reinterpret_cast<std::intptr_t>(h.release());
  size_ = size;
  return true;
}

std::size_t RandomAccessFile::readAt(std::uint64_t offset, char* buf, std::size_t n) const {
  const HANDLE h = reinterpret_cast<HANDLE>(handle_);
  std::size_t got = 0;
  while (got < n) {
    const std::uint64_t at = offset + got;
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    const std::size_t ask = std::min(n - got, std::size_t{1} << 30);
    DWORD r = 0;
    if (!ReadFile(h, buf + got, static_cast<DWORD>(ask), &r, &where)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      return 0;
    }
    if (r == 0) break;
    got += r;
  }
  return got;
}

bool isDirectory(const std::string& path) {
  if (path.empty() || hasNul(path)) return false;
  const std::wstring wide = toWidePath(path);
  const DWORD attrs = GetFileAttributesW(wide.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) return false;
  if ((attrs & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // The attributes are the link's own; open it (links followed) to learn what it leads to.
  Handle h(CreateFileW(wide.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info;
  return h.valid() && GetFileInformationByHandle(h.get(), &info) &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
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
