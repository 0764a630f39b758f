#include "fs/file.h"

// Reading that is the same on every platform, over RandomAccessFile's single reads.
namespace ostrevo::fs {

std::size_t RandomAccessFile::readAt(std::uint64_t offset, char* buf, std::size_t n) const {
  std::size_t got = 0;
  while (got < n) {
    const std::int64_t r = readSomeAt(offset + got, buf + got, n - got);
    if (r < 0) return 0;
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return got;
}

}  // namespace ostrevo::fs
