// Which failed writes to standard output end the Windows program quietly and which with a
// message.
#include <gtest/gtest.h>
#include <windows.h>

#include "console/internal/write_failure.h"

namespace ostrevo::console::internal {
namespace {

TEST(OutputWindowsTest, OnlyAClosedPipeEndsQuietly) {
  struct Case {
    DWORD err;
    WriteFailure failure;
  } cases[] = {
      {ERROR_BROKEN_PIPE, WriteFailure::kReaderGone},         // the reader closed its end
      {ERROR_NO_DATA, WriteFailure::kReaderGone},             // the pipe is being closed
      {ERROR_PIPE_NOT_CONNECTED, WriteFailure::kReaderGone},  // a named pipe's, or Wine's
      {ERROR_DISK_FULL, WriteFailure::kError},
      {ERROR_HANDLE_DISK_FULL, WriteFailure::kError},
      {ERROR_INVALID_HANDLE, WriteFailure::kError},  // no standard output
      {ERROR_ACCESS_DENIED, WriteFailure::kError},
      {ERROR_NOT_ENOUGH_MEMORY, WriteFailure::kError},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(classifyWriteFailure(c.err), c.failure) << "error " << c.err;
  }
}

}  // namespace
}  // namespace ostrevo::console::internal
