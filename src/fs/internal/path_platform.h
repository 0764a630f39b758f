// What path syntax the platform has; the lexical functions of path.h are built on these.
#pragma once

#include <cstddef>
#include <string_view>

namespace ostrevo::fs::internal {

bool isSeparator(char c);

// Length of the leading volume name ("C:" or "\\server\share" on Windows; always 0 on POSIX).
std::size_t volumeNameLength(std::string_view p);

// The separator-joined form of dir and name before cleaning, for a non-empty dir.
std::string joinRaw(std::string_view dir, std::string_view name);

}  // namespace ostrevo::fs::internal
