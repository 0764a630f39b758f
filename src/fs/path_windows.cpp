#include <string>

#include "fs/internal/path_platform.h"
#include "fs/path.h"

namespace ostrevo::fs {

const char kSeparator = '\\';

namespace internal {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

namespace {

bool isDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool isBareDrive(std::string_view p) { return p.size() == 2 && p[1] == ':' && isDriveLetter(p[0]); }

}  // namespace

std::size_t volumeNameLength(std::string_view p) {
  const std::size_t n = p.size();
  if (n >= 2 && p[1] == ':' && isDriveLetter(p[0])) return 2;
  // "\\server\share": two separators, a server name, one separator, a share name.
  if (n >= 5 && isSeparator(p[0]) && isSeparator(p[1]) && !isSeparator(p[2]) && p[2] != '.') {
    std::size_t i = 3;
    while (i < n && !isSeparator(p[i])) ++i;
    if (i + 1 >= n || isSeparator(p[i + 1]) || p[i + 1] == '.') return 0;
    ++i;
    while (i < n && !isSeparator(p[i])) ++i;
    return i;
  }
  return 0;
}

std::string joinRaw(std::string_view dir, std::string_view name) {
  std::string s;
  s.reserve(dir.size() + 1 + name.size());
  s.append(dir);
  // "Z:" + "a.txt" is "Z:a.txt", relative to the drive's current directory, as the listing
  // of "Z:" meant it; "Z:\a.txt" would be another file.
  if (!isBareDrive(dir)) s.push_back('\\');
  s.append(name);
  return s;
}

}  // namespace internal
}  // namespace ostrevo::fs
