#include <windows.h>

#include <algorithm>
#include <string>

#include "console/line_reader.h"
#include "console/output.h"
#include "text/utf8.h"

namespace ostrevo::console {
namespace {

bool isConsole(HANDLE h) {
  DWORD mode = 0;
  return h != INVALID_HANDLE_VALUE && h != nullptr && GetConsoleMode(h, &mode) != 0;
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
    while (!text.empty()) {
      DWORD n = 0;
      const auto ask = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1u << 30));
      if (!WriteFile(handle_, text.data(), ask, &n, nullptr) || n == 0) {
        return;  // nowhere to write to: the dialog goes on regardless
      }
      text.remove_prefix(n);
    }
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
        if (!WriteConsoleW(handle_, p, ask, &n, nullptr) || n == 0) break;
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
    if (!ReadFile(handle_, buf, ask, &n, nullptr)) return 0;
    return n;
  }

  // Reads what the console has into ready_; false at the end of input or on an error.
  bool fillFromConsole() {
    wchar_t units[4096];
    DWORD n = 0;
    if (!ReadConsoleW(handle_, units, static_cast<DWORD>(std::size(units)), &n, nullptr) ||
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

Output& standardOutput() {
  static HandleOutput out;
  return out;
}

ByteSource& standardInput() {
  static HandleInput in;
  return in;
}

}  // namespace ostrevo::console
