#include "fs/walk.h"

#include <algorithm>

#include "fs/path.h"

namespace ostrevo::fs {

Walker::Walker(std::string root) : root_(std::move(root)) {}

bool Walker::next(WalkEntry& entry) {
  entry.error = false;
  entry.isDir = false;
  if (!rootDone_) {
    rootDone_ = true;
    entry.path = root_;
    entry.name = baseName(entry.path);
    // The root was chosen by following links, so a link to a directory is walked here.
    const EntryKind kind = entryKind(root_, /*followLink=*/true);
    entry.error = kind == EntryKind::kError;
    entry.isDir = kind == EntryKind::kDirectory;
    if (entry.isDir) descend(entry.path);
    return true;
  }
  while (!stack_.empty()) {
    Frame& frame = stack_.back();
    if (frame.next == frame.entries.size()) {
      stack_.pop_back();
      continue;
    }
    const DirEntry& d = frame.entries[frame.next++];
    entry.path = frame.dirIsClean ? joinCleanDir(frame.dir, d.name) : joinPath(frame.dir, d.name);
    // A listed name is a single element, so the cleaned join ends with it.
    entry.name = std::string_view(entry.path).substr(entry.path.size() - d.name.size());
    switch (d.kind) {
      case DirEntry::Kind::kDirectory:
        entry.isDir = true;
        break;
      case DirEntry::Kind::kOther:
        break;
      case DirEntry::Kind::kUnknown: {
        const EntryKind kind = entryKind(entry.path, /*followLink=*/false);
        entry.error = kind == EntryKind::kError;
        entry.isDir = kind == EntryKind::kDirectory;
        break;
      }
    }
    if (entry.isDir) descend(entry.path);  // invalidates frame
    return true;
  }
  return false;
}

void Walker::descend(const std::string& dir) {
  Frame frame;
  frame.dir = dir;
  // Only the root is as the caller gave it; every path below it was cleaned by joining.
  frame.dirIsClean = !stack_.empty();
  listDirectory(dir, frame.entries);
  std::sort(frame.entries.begin(), frame.entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  stack_.push_back(std::move(frame));
}

}  // namespace ostrevo::fs
