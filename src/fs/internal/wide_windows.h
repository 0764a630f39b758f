// Converting between the program's UTF-8 text and the wide (UTF-16) strings of the Windows
// file-system calls.
//
// Windows names are sequences of 16-bit units that need not be valid UTF-16. A lone
// surrogate is carried through UTF-8 as its own three-byte form (as if it were a character),
// so a name read from a listing converts back to exactly the units it came from and the file
// can still be opened. Bytes that are not UTF-8 become U+FFFD on the way to UTF-16.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace ostrevo::fs::internal {

std::wstring toWide(std::string_view utf8);
std::string toUtf8(std::wstring_view wide);

// toWide of a path in its full form: made absolute by the usual rules (GetFullPathNameW, so
// relative and drive-relative paths keep their meaning) and given the "\\?\" (or
// "\\?\UNC\") prefix, which lifts the MAX_PATH limit and keeps the file-system calls from
// reading the path by those rules again. A path that already has the prefix is taken as it is,
// so that one typed in that form may name "nul.txt" or "sub." as they are. A path the rules make
// a device path ("\\.\") stays one. (Below the root, the walk names nothing by a path: it opens
// each entry relative to its folder's handle.)
std::wstring toWidePath(std::string_view utf8Path);

// The attributes of what the path (as toWidePath gives it) leads to, links followed; nullopt
// when there is nothing there that can be examined.
std::optional<DWORD> attributesFollowingLinks(const std::wstring& widePath);

}  // namespace ostrevo::fs::internal
