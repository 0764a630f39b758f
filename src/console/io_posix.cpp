#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "console/line_reader.h"
#include "console/output.h"

namespace ostrevo::console {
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

class FdOutput : public Output {
 public:
  void write(std::string_view text) override {
    while (!text.empty()) {
      const ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
      if (n > 0) {
        text.remove_prefix(static_cast<std::size_t>(n));  // a short write goes on with the rest
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && wouldBlock(errno) && waitUntilReady(STDOUT_FILENO, POLLOUT)) continue;
      return;  // nowhere to write to (EPIPE, EBADF, ENOSPC, EIO): the dialog goes on regardless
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

Output& standardOutput() {
  static FdOutput out;
  return out;
}

ByteSource& standardInput() {
  static FdInput in;
  return in;
}

}  // namespace ostrevo::console
