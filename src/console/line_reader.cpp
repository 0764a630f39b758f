#include "console/line_reader.h"

#include <cstring>

namespace ostrevo::console {

bool LineReader::fill() {
  if (pos_ > 0) {
    buf_.erase(0, pos_);
    pos_ = 0;
  }
  const std::size_t old = buf_.size();
  buf_.resize(kMaxLine);
  const std::size_t n = source_.read(buf_.data() + old, kMaxLine - old);
  buf_.resize(old + n);
  return n > 0;
}

bool LineReader::readLine(std::string& line) {
  line.clear();
  if (ended_) return false;
  std::size_t scanned = 0;  // bytes after pos_ known to hold no line feed
  for (;;) {
    const char* start = buf_.data() + pos_;
    const std::size_t avail = buf_.size() - pos_;
    if (const void* nl = std::memchr(start + scanned, '\n', avail - scanned)) {
      const std::size_t len = static_cast<const char*>(nl) - start;
      line.assign(start, len);
      pos_ += len + 1;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return true;
    }
    scanned = avail;
    if (avail >= kMaxLine) break;  // a line that does not fit ends the input
    if (!fill()) {
      ended_ = true;
      if (avail == 0) return false;
      // The last line, without a line feed.
      line.assign(buf_.data() + pos_, avail);
      if (line.back() == '\r') line.pop_back();
      return true;
    }
  }
  ended_ = true;
  line.clear();
  return false;
}

}  // namespace ostrevo::console
