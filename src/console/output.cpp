#include "console/output.h"

#include <cstdarg>
#include <cstdio>

#include "console/internal/write_failure.h"

namespace ostrevo::console {

namespace internal {

// English, in the usual "program: what: why" form: the reason comes from the system in
// English, and ASCII reads the same whatever code page the reader of standard error assumes.
std::string writeErrorLine(std::string_view reason) {
  std::string line = "ostrevo: cannot write to standard output: ";
  line.append(reason);
  line += '\n';
  return line;
}

}  // namespace internal

std::string format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, fmt, args);
  va_end(args);
  std::string out;
  if (n > 0) {
    out.resize(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(out.data(), out.size(), fmt, again);
    out.resize(static_cast<std::size_t>(n));
  }
  va_end(again);
  return out;
}

}  // namespace ostrevo::console
