#include "fs/file.h"

#include <algorithm>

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

std::size_t readFilePrefixInto(const std::string& path, std::size_t maxBytes, std::string& buf,
                               std::size_t pieceBytes,
                               const std::function<void(std::size_t)>& onPiece) {
  RandomAccessFile file;
  if (!file.open(path)) return 0;

  // Size the buffer by what the file says it holds, plus one byte to see the end of a file
  // that is exactly that long; a file that grew meanwhile is read on up to maxBytes.
  std::size_t want = maxBytes;
  if (file.size() < maxBytes) want = static_cast<std::size_t>(file.size()) + 1;
  std::size_t got = 0;
  for (;;) {
    if (got == want) {
      if (want >= maxBytes) break;
      want = std::min(maxBytes, want * 2 + 4096);
    }
    if (buf.size() < want) buf.resize(want);
    const std::int64_t n = file.readSomeAt(got, buf.data() + got, std::min(want - got, pieceBytes));
    if (n < 0) return 0;  // a read error gives no text at all
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
    if (onPiece) onPiece(got);
  }
  return got;
}

std::size_t readFilePrefixInto(const std::string& path, std::size_t maxBytes, std::string& buf) {
  return readFilePrefixInto(path, maxBytes, buf, maxBytes, nullptr);
}

std::string readFilePrefix(const std::string& path, std::size_t maxBytes) {
  std::string buf;
  buf.resize(readFilePrefixInto(path, maxBytes, buf));
  return buf;
}

}  // namespace ostrevo::fs
