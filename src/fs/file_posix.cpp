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
namespace {

// Closes the descriptor on every way out.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::size_t readFilePrefixInto(const std::string& path, std::size_t maxBytes, std::string& buf,
                               std::size_t pieceBytes,
                               const std::function<void(std::size_t)>& onPiece) {
  if (hasNul(path)) return 0;
  // O_NONBLOCK: opening a FIFO for reading must not wait for a writer.
  Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) return 0;
  struct stat st;
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;

  // Size the buffer by what the file says it holds, plus one byte to see the end of a file
  // that is exactly that long; a file that grew meanwhile is read on up to maxBytes.
  std::size_t want = maxBytes;
  if (st.st_size >= 0 && static_cast<unsigned long long>(st.st_size) < maxBytes) {
    want = static_cast<std::size_t>(st.st_size) + 1;
  }
  std::size_t got = 0;
  for (;;) {
    if (got == want) {
      if (want >= maxBytes) break;
      want = std::min(maxBytes, want * 2 + 4096);
    }
    if (buf.size() < want) buf.resize(want);
    const ssize_t n = ::read(fd.get(), buf.data() + got, std::min(want - got, pieceBytes));
    if (n < 0) {
      if (errno == EINTR) continue;
      return 0;  // a read error gives no text at all
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
    if (onPiece) onPiece(got);
  }
  return got;
}

RandomAccessFile::~RandomAccessFile() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

bool RandomAccessFile::open(const std::string& path) {
  if (handle_ >= 0 || hasNul(path)) return false;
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

std::size_t RandomAccessFile::readAt(std::uint64_t offset, char* buf, std::size_t n) const {
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r =
        ::pread(static_cast<int>(handle_), buf + got, n - got, static_cast<off_t>(offset + got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return 0;
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return got;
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
