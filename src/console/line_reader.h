// Reads standard input one line at a time.
//
// A line is returned without its line feed and without a carriage return before it. Lines
// of up to 65,535 bytes (with their carriage return) are accepted; a longer line ends the
// input. After the end of input, a read error or a line too long, every read gives an empty
// line and reports the end.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ostrevo::console {

// A source of input bytes: returns the number of bytes read into buf, 0 at the end of input
// or on an error.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::size_t read(char* buf, std::size_t size) = 0;
};

ByteSource& standardInput();

class LineReader {
 public:
  static constexpr std::size_t kMaxLine = 65536;  // bytes of buffer, line feed included

  explicit LineReader(ByteSource& source) : source_(source) {}
  // Sets line to the next line. Returns false (and an empty line) at the end of input.
  bool readLine(std::string& line);

 private:
  bool fill();
  ByteSource& source_;
  std::string buf_;
  std::size_t pos_ = 0;
  bool ended_ = false;
};

}  // namespace ostrevo::console
