// Lexical path handling: joining, cleaning and taking the last element. Nothing here touches
// the file system.
#pragma once

#include <string>
#include <string_view>

namespace ostrevo::fs {

// The platform's preferred separator.
extern const char kSeparator;

// The shortest path equivalent to p by purely lexical processing: doubled separators and "."
// elements removed, ".." elements resolved against the element before them (and dropped at
// the root). An empty path cleans to ".".
std::string cleanPath(std::string_view p);

// dir and name joined with the separator and cleaned. An empty dir gives cleanPath(name).
std::string joinPath(std::string_view dir, std::string_view name);

// joinPath for a dir that is already clean (as cleanPath gives it) and a name that is one
// element, neither "." nor "..", as a directory listing gives it: the same result, without
// cleaning again.
std::string joinCleanDir(std::string_view cleanDir, std::string_view name);

// True when p holds a NUL byte: no file system names such a path, and the system calls would
// see only the part before it.
bool hasNul(std::string_view p);

// The last element of p, trailing separators ignored ("" gives ".", all separators gives the
// separator).
std::string_view baseName(std::string_view p);

}  // namespace ostrevo::fs
