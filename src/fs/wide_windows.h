// Converting between the program's UTF-8 text and the wide (UTF-16) strings of the Windows
// file-system calls.
//
// Windows names are sequences of 16-bit units that need not be valid UTF-16. A lone
// surrogate is carried through UTF-8 as its own three-byte form (as if it were a character),
// so a name read from a listing converts back to exactly the units it came from and the file
// can still be opened. Bytes that are not UTF-8 become U+FFFD on the way to UTF-16.
#pragma once

#include <string>
#include <string_view>

namespace ostrevo::fs {

std::wstring toWide(std::string_view utf8);
std::string toUtf8(std::wstring_view wide);

// toWide of a path, made usable by the file-system calls beyond MAX_PATH: a long path is
// made absolute and given the "\\?\" (or "\\?\UNC\") prefix. Short paths are left as they
// are, so relative and drive-relative paths keep their meaning.
std::wstring toWidePath(std::string_view utf8Path);

}  // namespace ostrevo::fs
