// What only POSIX systems can put in a test folder, and what the POSIX tests share.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "test_util.h"

namespace ostrevo::test {

// Built with AddressSanitizer (and, in this project's preset, UndefinedBehaviorSanitizer),
// whose runtime does things of its own that a test of limits can starve.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
inline constexpr bool kSanitized = __has_feature(address_sanitizer);
#else
inline constexpr bool kSanitized = false;
#endif

// Beside the regular file "file" and the folder "dir", which t must already hold: the FIFO
// "fifo" and a symbolic link to each kind of thing, "to-file", "to-dir", "to-fifo",
// "to-device" (/dev/zero, which never ends) and "to-nothing" (a name that is not there).
// Call it inside ASSERT_NO_FATAL_FAILURE.
inline void makeSpecialEntries(const TempDir& t) {
  ASSERT_EQ(mkfifo(t.at("fifo").c_str(), 0600), 0);
  ASSERT_EQ(symlink(t.at("file").c_str(), t.at("to-file").c_str()), 0);
  ASSERT_EQ(symlink(t.at("dir").c_str(), t.at("to-dir").c_str()), 0);
  ASSERT_EQ(symlink(t.at("fifo").c_str(), t.at("to-fifo").c_str()), 0);
  ASSERT_EQ(symlink("/dev/zero", t.at("to-device").c_str()), 0);
  ASSERT_EQ(symlink(t.at("gone").c_str(), t.at("to-nothing").c_str()), 0);
}

}  // namespace ostrevo::test
