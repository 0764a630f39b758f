#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "console/internal/write_failure.h"
#include "console/line_reader.h"
#include "console/output.h"

namespace ostrevo::console {

using namespace internal;
namespace {

// A descriptor that a parent set to non-blocking says "not now" (EAGAIN) instead of waiting;
// this waits the way a blocking descriptor would. False when waiting itself fails. A ready
// descriptor may also be one in error (a closed pipe): the next call reports that.
bool waitUntilReady(int fd, short events) {
  pollfd p{fd, events, 0};
  for (;;) {
    if (::poll(&p, 1, -1) > 0) return true;
    if (errno != EINTR) return false;
  }
}

bool wouldBlock(int err) { return err == EAGAIN || err == EWOULDBLOCK; }

// Writes all of text to fd: a short write goes on with the rest, and what classifyWriteFailure
// says can be waited out is. Returns 0, or the errno of the failure that ended it.
int writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n > 0) {
      text.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    // A device that takes nothing and names no error has no room: it would take nothing again.
    const int err = n == 0 ? ENOSPC : errno;
    switch (classifyWriteFailure(static_cast<unsigned long>(err))) {
      case WriteFailure::kInterrupted:
        continue;
      case WriteFailure::kFull:
        if (!waitUntilReady(fd, POLLOUT)) return errno;
        continue;
      case WriteFailure::kReaderGone:
      case WriteFailure::kError:
        return err;
    }
  }
  return 0;
}

class FdOutput : public Output {
 public:
  void write(std::string_view text) override {
    if (const int err = writeAll(STDOUT_FILENO, text)) {
      endOnWriteFailure(static_cast<unsigned long>(err));
    }
  }
};

class FdInput : public ByteSource {
 public:
  std::size_t read(char* buf, std::size_t size) override {
    for (;;) {
      const ssize_t n = ::read(STDIN_FILENO, buf, size);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno == EINTR) continue;
      if (wouldBlock(errno) && waitUntilReady(STDIN_FILENO, POLLIN)) continue;
      return 0;
    }
  }
};

}  // namespace

namespace internal {

WriteFailure classifyWriteFailure(unsigned long code) {
  const int err = static_cast<int>(code);
  if (err == EINTR) return WriteFailure::kInterrupted;
  if (wouldBlock(err)) return WriteFailure::kFull;
  if (err == EPIPE) return WriteFailure::kReaderGone;
  return WriteFailure::kError;  // ENOSPC, EDQUOT, EFBIG, EBADF (closed), EIO, ...
}

void endOnWriteFailure(unsigned long code) {
  if (classifyWriteFailure(code) == WriteFailure::kReaderGone) {
    // SIGPIPE would have ended the program already had the parent not left it ignored or
    // blocked. End as it would have, so that the parent sees the same either way; and where
    // the signal stays blocked, with the status a shell shows for it.
    ::signal(SIGPIPE, SIG_DFL);
    ::raise(SIGPIPE);
    std::exit(128 + SIGPIPE);
  }
  // Standard error may fail too; then there is nothing left to tell anyone with.
  writeAll(STDERR_FILENO, writeErrorLine(std::strerror(static_cast<int>(code))));
  std::exit(kWriteErrorStatus);
}

}  // namespace internal

Output& standardOutput() {
  static FdOutput out;
  return out;
}

ByteSource& standardInput() {
  static FdInput in;
  return in;
}

}  // namespace ostrevo::console
