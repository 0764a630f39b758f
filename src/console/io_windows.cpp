#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "console/internal/write_failure.h"
#include "console/line_reader.h"
#include "console/output.h"
#include "text/utf8.h"

namespace ostrevo::console {

using namespace internal;
namespace {

bool isConsole(HANDLE h) {
  DWORD mode = 0;
  return h != INVALID_HANDLE_VALUE && h != nullptr && GetConsoleMode(h, &mode) != 0;
}

// A pipe its owner made non-blocking (PIPE_NOWAIT) takes nothing, without failing, while it is
// full; Windows has no call that waits for room, so this waits a little before trying again.
void waitForRoom() { Sleep(1); }

// Writes all of text to handle as bytes. Returns 0, or the error (GetLastError()) that ended it.
DWORD writeAll(HANDLE handle, std::string_view text) {
  while (!text.empty()) {
    DWORD n = 0;
    const auto ask = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1u << 30));
    if (WriteFile(handle, text.data(), ask, &n, nullptr) == 0) return GetLastError();
    if (n == 0) waitForRoom();
    text.remove_prefix(n);
  }
  return 0;
}

// To a console, text goes as UTF-16 through WriteConsoleW, which shows every character
// whatever the code page; to a file or pipe, the bytes go as they are (no C runtime in
// between, so no "\n" becomes "\r\n").
class HandleOutput : public Output {
 public:
  HandleOutput() : handle_(GetStdHandle(STD_OUTPUT_HANDLE)), console_(isConsole(handle_)) {}

  void write(std::string_view text) override {
    if (console_) {
      writeConsole(text);
    } else {
      writeBytes(text);
    }
  }

 private:
  void writeBytes(std::string_view text) {
    if (const DWORD err = writeAll(handle_, text)) endOnWriteFailure(err);
  }

  // A character split between two writes is held back until its last byte comes, so that
  // the console never shows it as two replacement characters.
  void writeConsole(std::string_view text) {
    pending_.append(text);
    const std::size_t ready = pending_.size() - text::incompleteTail(pending_);
    if (ready == 0) return;
    const int units =
        MultiByteToWideChar(CP_UTF8, 0, pending_.data(), static_cast<int>(ready), nullptr, 0);
    if (units > 0) {
      wide_.resize(static_cast<std::size_t>(units));
      MultiByteToWideChar(CP_UTF8, 0, pending_.data(), static_cast<int>(ready), wide_.data(),
                          units);
      const wchar_t* p = wide_.data();
      DWORD left = static_cast<DWORD>(units);
      while (left > 0) {
        DWORD ask = std::min<DWORD>(left, 16384);
        // A surrogate pair is never split between two calls.
        if (ask < left && p[ask - 1] >= 0xD800 && p[ask - 1] <= 0xDBFF) --ask;
        DWORD n = 0;
        if (WriteConsoleW(handle_, p, ask, &n, nullptr) == 0) endOnWriteFailure(GetLastError());
        if (n == 0) waitForRoom();
        p += n;
        left -= n;
      }
    }
    pending_.erase(0, ready);
  }

  HANDLE handle_;
  bool console_;
  std::string pending_;
  std::wstring wide_;
};

// From a console, input is read as UTF-16 with ReadConsoleW and handed on as UTF-8: byte
// reads of a console set to UTF-8 lose non-ASCII input on many Windows versions. From a file
// or pipe the bytes are read as they are.
class HandleInput : public ByteSource {
 public:
  HandleInput() : handle_(GetStdHandle(STD_INPUT_HANDLE)), console_(isConsole(handle_)) {}

  std::size_t read(char* buf, std::size_t size) override {
    if (size == 0) return 0;
    if (!console_) return readBytes(buf, size);
    while (ready_.empty()) {
      if (!fillFromConsole()) return 0;
    }
    const std::size_t n = std::min(size, ready_.size());
    ready_.copy(buf, n);
    ready_.erase(0, n);
    return n;
  }

 private:
  std::size_t readBytes(char* buf, std::size_t size) {
    DWORD n = 0;
    const auto ask = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    // A closed pipe (ERROR_BROKEN_PIPE) is the end of input like any other failure.
    if (ReadFile(handle_, buf, ask, &n, nullptr) == 0) return 0;
    return n;
  }

  // Reads what the console has into ready_; false at the end of input or on an error.
  bool fillFromConsole() {
    wchar_t units[4096];
    DWORD n = 0;
    if (ReadConsoleW(handle_, units, static_cast<DWORD>(std::size(units)), &n, nullptr) == 0 ||
        n == 0) {
      return false;
    }
    std::wstring text = highSurrogate_ + std::wstring(units, n);
    highSurrogate_.clear();
    // Ctrl+Z typed at the start of a line is the console's end of input.
    if (atLineStart_ && text[0] == 0x1A) return false;
    // A surrogate pair split between two reads waits for its second half.
    if (text.back() >= 0xD800 && text.back() <= 0xDBFF) {
      highSurrogate_ = text.back();
      text.pop_back();
    }
    if (text.empty()) return true;
    atLineStart_ = text.back() == L'\n';
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                          nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return false;
    ready_.resize(static_cast<std::size_t>(bytes));
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), ready_.data(),
                        bytes, nullptr, nullptr);
    return true;
  }

  HANDLE handle_;
  bool console_;
  std::string ready_;  // converted input not yet handed on
  std::wstring highSurrogate_;
  bool atLineStart_ = true;
};

}  // namespace

namespace internal {

WriteFailure classifyWriteFailure(unsigned long code) {
  // Nothing here is waited out: Windows waits in the call itself, and a full non-blocking
  // pipe takes nothing without failing. A pipe whose reader closed its end says one of these
  // three, by the kind of pipe (Wine says the last for a POSIX pipe).
  if (code == ERROR_BROKEN_PIPE || code == ERROR_NO_DATA || code == ERROR_PIPE_NOT_CONNECTED) {
    return WriteFailure::kReaderGone;
  }
  return WriteFailure::kError;  // ERROR_DISK_FULL, ERROR_INVALID_HANDLE (closed), ...
}

void endOnWriteFailure(unsigned long code) {
  if (classifyWriteFailure(code) == WriteFailure::kReaderGone) {
    // Windows has no SIGPIPE: end with the status a shell shows for a program it ended
    // (128 + 13), as the POSIX program does where the signal is blocked.
    std::exit(141);
  }
  // The system's words for the error in English where the installation has them (one in
  // Chinese alone may not), and its number always: ASCII either way, which a console or a file
  // shows the same whatever its code page.
  char text[512];
  DWORD length =
      FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                     MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), text, sizeof text, nullptr);
  while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' ||
                        text[length - 1] == ' ' || text[length - 1] == '.')) {
    --length;
  }
  std::string reason(text, length);
  reason += length > 0 ? " (error " : "error ";
  reason += std::to_string(code);
  if (length > 0) reason += ')';
  // Standard error may fail too; then there is nothing left to tell anyone with.
  writeAll(GetStdHandle(STD_ERROR_HANDLE), writeErrorLine(reason));
  std::exit(kWriteErrorStatus);
}

}  // namespace internal

Output& standardOutput() {
  static HandleOutput out;
  return out;
}

ByteSource& standardInput() {
  static HandleInput in;
  return in;
}

}  // namespace ostrevo::console
