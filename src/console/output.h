// Unbuffered text output.
//
// Every write goes to the destination at once, in program order, bytes exactly as given.
#pragma once

#include <string>
#include <string_view>

namespace ostrevo::console {

class Output {
 public:
  virtual ~Output() = default;
  virtual void write(std::string_view text) = 0;
};

// Standard output. A write that cannot be made ends the program (console/internal/
// write_failure.h): quietly when the reader went away, else after one line on standard error
// and with status 1. An interruption or a full non-blocking descriptor is waited out and a
// short write goes on with the rest: nothing is dropped.
Output& standardOutput();

// Collects everything written; for tests.
class StringOutput : public Output {
 public:
  void write(std::string_view text) override { text_.append(text); }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// printf-style formatting into a string.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace ostrevo::console
