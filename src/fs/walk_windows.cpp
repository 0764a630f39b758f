#include <windows.h>

#include <cstring>

#include "fs/internal/handle_windows.h"
#include "fs/internal/walk_platform.h"
#include "fs/internal/walk_windows.h"
#include "fs/internal/wide_windows.h"
#include "fs/path.h"
#include "fs/walk.h"

namespace ostrevo::fs {
namespace {

bool isLink(const WIN32_FIND_DATAW& d) { return isLinkListing(d.dwFileAttributes, d.dwReserved0); }

EntryType typeOfListed(const WIN32_FIND_DATAW& d) {
  if (isLink(d)) return EntryType::kLink;
  return (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryType::kDirectory
                                                              : EntryType::kFile;
}

EntryType typeOfAttributes(DWORD attrs) {
  return (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryType::kDirectory : EntryType::kFile;
}

bool isDotOrDotDot(const wchar_t* name) {
  return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

FindHandle findFirst(const std::wstring& pattern, WIN32_FIND_DATAW& data) {
  return FindHandle(FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                     nullptr, FIND_FIRST_EX_LARGE_FETCH));
}

}  // namespace

bool isLinkListing(DWORD attributes, DWORD reparseTag) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return false;
  return reparseTag == 0 || IsReparseTagNameSurrogate(reparseTag);
}

bool listDirectory(const std::string& dir, std::vector<DirEntry>& out) {
  if (hasNul(dir)) return false;
  std::string pattern = dir;
  // "Z:" lists as "Z:*", the drive's current directory; a root already ends in a separator.
  if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != '/' &&
      !(pattern.size() == 2 && pattern[1] == ':')) {
    pattern.push_back('\\');
  }
  pattern.push_back('*');
  WIN32_FIND_DATAW data;
  const FindHandle h = findFirst(toWidePath(pattern), data);
  if (!h.valid()) return false;
  // FindNextFileW reports an error only by failing; entries read before it are kept.
  do {
    if (isDotOrDotDot(data.cFileName)) continue;
    out.push_back({toUtf8(data.cFileName), typeOfListed(data)});
  } while (FindNextFileW(h.get(), &data));
  return true;
}

std::optional<EntryType> entryType(const std::string& path, bool followLink) {
  if (path.empty() || hasNul(path)) return std::nullopt;
  const std::wstring wide = toWidePath(path);
  if (followLink) {
    const std::optional<DWORD> attrs = attributesFollowingLinks(wide);
    if (!attrs) return std::nullopt;
    return typeOfAttributes(*attrs);
  }
  // Judge the entry as a listing of it would, tag and all.
  WIN32_FIND_DATAW data;
  const FindHandle h = findFirst(wide, data);
  if (!h.valid()) {
    // Volume roots ("C:\", "\\server\share") cannot be listed as an entry; they are no link.
    const DWORD attrs = GetFileAttributesW(wide.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) return std::nullopt;
    return typeOfAttributes(attrs);
  }
  return typeOfListed(data);
}

std::string fullPathOf(const std::string& root) {
  if (root.empty() || hasNul(root)) return {};
  return toUtf8(toWidePath(root));
}

}  // namespace ostrevo::fs
