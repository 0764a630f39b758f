#include "fs/file.h"

// The forms of reading that are the same on every platform, over the piecewise one.
namespace ostrevo::fs {

std::size_t readFilePrefixInto(const std::string& path, std::size_t maxBytes, std::string& buf) {
  return readFilePrefixInto(path, maxBytes, buf, maxBytes, nullptr);
}

std::string readFilePrefix(const std::string& path, std::size_t maxBytes) {
  std::string buf;
  buf.resize(readFilePrefixInto(path, maxBytes, buf));
  return buf;
}

}  // namespace ostrevo::fs
