#include <dirent.h>
#include <sys/stat.h>

#include <cstring>

#include "fs/path.h"
#include "fs/walk.h"

namespace ostrevo::fs {

bool listDirectory(const std::string& dir, std::vector<DirEntry>& out) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return false;
  // readdir reports an error only by returning null; entries read before it are kept.
  while (const dirent* e = ::readdir(d)) {
    const char* name = e->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    DirEntry entry{name, DirEntry::Kind::kUnknown};
    switch (e->d_type) {
      case DT_DIR:
        entry.kind = DirEntry::Kind::kDirectory;
        break;
      case DT_UNKNOWN:
        break;
      default:
        entry.kind = DirEntry::Kind::kOther;
        break;
    }
    out.push_back(std::move(entry));
  }
  ::closedir(d);
  return true;
}

EntryKind entryKind(const std::string& path, bool followLink) {
  if (hasNul(path)) return EntryKind::kError;
  struct stat st;
  const int rc = followLink ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  if (rc != 0) return EntryKind::kError;
  return S_ISDIR(st.st_mode) ? EntryKind::kDirectory : EntryKind::kOther;
}

}  // namespace ostrevo::fs
