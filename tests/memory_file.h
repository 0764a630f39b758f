// Text in memory, read the way a regular file is read: what fs::RandomAccessFile::readSomeAt
// does, for tests and fuzzers that cut text everywhere without touching the disk.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace ostrevo::test {

struct MemoryFile {
  std::string_view bytes;
  int failingRead = -1;  // the read (counted from 0) that fails, if any
  mutable int reads = 0;

  std::int64_t readSomeAt(std::uint64_t offset, char* buf, std::size_t n) const {
    if (reads++ == failingRead) return -1;
    if (offset >= bytes.size()) return 0;
    n = std::min<std::size_t>(n, bytes.size() - static_cast<std::size_t>(offset));
    std::memcpy(buf, bytes.data() + offset, n);
    return static_cast<std::int64_t>(n);
  }
};

}  // namespace ostrevo::test
