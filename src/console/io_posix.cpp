#include <unistd.h>

#include <cerrno>

#include "console/line_reader.h"
#include "console/output.h"

namespace ostrevo::console {
namespace {

class FdOutput : public Output {
 public:
  void write(std::string_view text) override {
    while (!text.empty()) {
      const ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;  // nowhere to write to: the dialog goes on regardless
      text.remove_prefix(static_cast<std::size_t>(n));
    }
  }
};

class FdInput : public ByteSource {
 public:
  std::size_t read(char* buf, std::size_t size) override {
    for (;;) {
      const ssize_t n = ::read(STDIN_FILENO, buf, size);
      if (n < 0 && errno == EINTR) continue;
      return n < 0 ? 0 : static_cast<std::size_t>(n);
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
