// Which failed writes to standard output the POSIX program waits out and which end it.
#include <gtest/gtest.h>

#include <cerrno>

#include "console/internal/write_failure.h"

namespace ostrevo::console::internal {
namespace {

TEST(OutputPosixTest, OnlyInterruptionsAndAFullNonBlockingDescriptorAreWaitedOut) {
  struct Case {
    int err;
    WriteFailure failure;
  } cases[] = {
      {EINTR, WriteFailure::kInterrupted}, {EAGAIN, WriteFailure::kFull},
      {EWOULDBLOCK, WriteFailure::kFull},  {EPIPE, WriteFailure::kReaderGone},
      {ENOSPC, WriteFailure::kError},  // a full disk, /dev/full
      {EDQUOT, WriteFailure::kError},      {EFBIG, WriteFailure::kError},
      {EBADF, WriteFailure::kError},  // standard output closed, or opened only for reading
      {EIO, WriteFailure::kError},         {EINVAL, WriteFailure::kError},
      {ECONNRESET, WriteFailure::kError},  // a socket's peer that reset is not a reader gone
  };
  for (const Case& c : cases) {
    EXPECT_EQ(classifyWriteFailure(static_cast<unsigned long>(c.err)), c.failure)
        << "errno " << c.err;
  }
}

}  // namespace
}  // namespace ostrevo::console::internal
