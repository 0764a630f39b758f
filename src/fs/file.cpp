#include "fs/file.h"

#include <algorithm>

// Reading that is the same on every platform, over RandomAccessFile's single reads.
namespace ostrevo::fs {
namespace {

// The buffer grows by this much at most beyond what the file holds.
constexpr std::size_t kPieceBytes = std::size_t{256} * 1024;

}  // namespace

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

std::string readFilePrefix(const std::string& path, std::size_t maxBytes) {
  RandomAccessFile file;
  if (!file.open(path)) return {};
  PrefixReader reader;
  reader.start(maxBytes, kPieceBytes);
  while (reader.readPiece(file)) {
  }
  return std::string(reader.text());
}

}  // namespace ostrevo::fs
