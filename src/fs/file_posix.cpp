#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "fs/file.h"
#include "fs/path.h"

namespace ostrevo::fs {

RandomAccessFile::~RandomAccessFile() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

bool RandomAccessFile::open(const std::string& path) {
  if (handle_ >= 0 || hasNul(path)) return false;
  // Callers ask isRegularFile (or the listing) first, since opening a FIFO or device is
  // already an act on it; should one be swapped in since, O_NONBLOCK keeps a FIFO from waiting
  // for a writer and the check below refuses it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
    ::close(fd);
    return false;
  }
  handle_ = fd;
  size_ = static_cast<std::uint64_t>(st.st_size);
  return true;
}

std::int64_t RandomAccessFile::readSomeAt(std::uint64_t offset, char* buf, std::size_t n) const {
  for (;;) {
    const ssize_t r = ::pread(static_cast<int>(handle_), buf, n, static_cast<off_t>(offset));
    if (r >= 0) return r;
    if (errno != EINTR) return -1;
  }
}

void RandomAccessFile::willNeed(std::uint64_t n) const {
  // A length of 0 would mean the whole file.
  const std::uint64_t len = std::min(n, size_);
  if (handle_ < 0 || len == 0) return;
  ::posix_fadvise(static_cast<int>(handle_), 0, static_cast<off_t>(len), POSIX_FADV_WILLNEED);
}

bool isRegularFile(const std::string& path) {
  if (path.empty() || hasNul(path)) return false;
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isDirectory(const std::string& path) {
  if (path.empty() || hasNul(path)) return false;
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<std::string> currentDirectory() {
  std::string buf(PATH_MAX, '\0');
  for (;;) {
    if (::getcwd(buf.data(), buf.size()) != nullptr) {
      buf.resize(std::strlen(buf.c_str()));
      return buf;
    }
    if (errno != ERANGE) return std::nullopt;
    buf.resize(buf.size() * 2);
  }
}

}  // namespace ostrevo::fs
