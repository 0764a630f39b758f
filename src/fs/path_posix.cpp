/*
 * Supplies the POSIX syntax for the lexical path functions: only '/' separates, no path has a
 * volume, and joinRaw leaves doubled separators to cleanPath.
 */
#include <string>

#include "fs/internal/path_platform.h"
#include "fs/path.h"

namespace ostrevo::fs {

const char kSeparator = '/';

namespace internal {

bool isSeparator(char c) { return c == '/'; }

std::size_t volumeNameLength(std::string_view /*path*/) { return 0; }

std::string joinRaw(std::string_view dir, std::string_view name) {
  std::string s;
  s.reserve(dir.size() + 1 + name.size());
  s.append(dir);
  s.push_back('/');
  s.append(name);
  return s;
}

}  // namespace internal
}  // namespace ostrevo::fs
