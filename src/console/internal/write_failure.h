// What a failed write to standard output means, and how the program ends on one.
//
// classifyWriteFailure is the one place that tells the failures waited out from those that end
// the program. A reader that went away (a closed pipe) ends it quietly, as SIGPIPE does; any
// other failure (a full disk, a closed descriptor, a device error) ends it with one line on
// standard error and a non-zero status, since output lost silently would be reported as
// success. This is the only place the program writes to standard error.
#pragma once

#include <string>
#include <string_view>

namespace ostrevo::console::internal {

enum class WriteFailure {
  kInterrupted,  // a signal came first: write again
  kFull,         // a non-blocking descriptor has no room now: wait for room, write again
  kReaderGone,   // nobody reads any more: end quietly
  kError,        // the output cannot be written: end, saying why
};

// code is errno on POSIX, GetLastError() on Windows.
WriteFailure classifyWriteFailure(unsigned long code);

// The status the program ends with after a write error.
inline constexpr int kWriteErrorStatus = 1;

// The line written to standard error before ending, for a write that failed for reason.
std::string writeErrorLine(std::string_view reason);

// Ends the program for a failure that waiting does not mend (code as for
// classifyWriteFailure): quietly when the reader went away, else after writeErrorLine.
[[noreturn]] void endOnWriteFailure(unsigned long code);

}  // namespace ostrevo::console::internal
