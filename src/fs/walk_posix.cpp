#include <dirent.h>
#include <sys/stat.h>

#include <cstring>

#include "fs/internal/walk_platform.h"
#include "fs/path.h"
#include "fs/walk.h"

namespace ostrevo::fs {
namespace {

EntryType typeOfListed(unsigned char dType) {
  switch (dType) {
    case DT_DIR:
      return EntryType::kDirectory;
    case DT_REG:
      return EntryType::kFile;
    case DT_LNK:
      return EntryType::kLink;
    case DT_UNKNOWN:
      return EntryType::kUnknown;
    default:
      return EntryType::kSpecial;
  }
}

EntryType typeOfMode(mode_t mode) {
  if (S_ISDIR(mode)) return EntryType::kDirectory;
  if (S_ISREG(mode)) return EntryType::kFile;
  if (S_ISLNK(mode)) return EntryType::kLink;
  return EntryType::kSpecial;
}

}  // namespace

bool listDirectory(const std::string& dir, std::vector<DirEntry>& out) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return false;
  // readdir reports an error only by returning null; entries read before it are kept.
  while (const dirent* e = ::readdir(d)) {
    const char* name = e->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    out.push_back(DirEntry{name, typeOfListed(e->d_type)});
  }
  ::closedir(d);
  return true;
}

std::optional<EntryType> entryType(const std::string& path, bool followLink) {
  if (hasNul(path)) return std::nullopt;
  struct stat st;
  const int rc = followLink ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  if (rc != 0) return std::nullopt;
  return typeOfMode(st.st_mode);
}

// POSIX paths mean what they say: the walk lists and opens by the paths it prints.
std::string fullPathOf(const std::string& /*root*/) { return {}; }

}  // namespace ostrevo::fs
