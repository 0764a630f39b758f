// Owners of Windows handles, so that every way out of a function closes what it opened.
#pragma once

#include <windows.h>

#include <cstdint>
#include <utility>

namespace ostrevo::fs::internal {

// Owns one handle and ends it with Closer::close. Neither INVALID_HANDLE_VALUE (what the
// openers return on failure) nor a null handle is ever closed.
template <typename Closer>
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(HANDLE h) : h_(h) {}
  ~UniqueHandle() {
    if (valid()) Closer::close(h_);
  }
  UniqueHandle(UniqueHandle&& other) noexcept : h_(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) {
      UniqueHandle old(std::exchange(h_, other.release()));
    }
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;

  HANDLE get() const { return h_; }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  // Gives the handle up to the caller, who closes it.
  HANDLE release() { return std::exchange(h_, INVALID_HANDLE_VALUE); }

 private:
  HANDLE h_ = INVALID_HANDLE_VALUE;
};

struct CloseFileHandle {
  static void close(HANDLE h) { CloseHandle(h); }
};

// A handle from CreateFileW or NtCreateFile.
using FileHandle = UniqueHandle<CloseFileHandle>;

// The handle that a Folder or RandomAccessFile keeps as an integer, so that their headers serve
// POSIX descriptors and Windows handles alike.
inline HANDLE toHandle(std::intptr_t handle) {
  // A handle is a number the system hands out, not memory the compiler could reason about:
  // the lost pointer provenance that performance-no-int-to-ptr warns of costs nothing here.
  return reinterpret_cast<HANDLE>(handle);  // NOLINT(performance-no-int-to-ptr)
}

}  // namespace ostrevo::fs::internal
