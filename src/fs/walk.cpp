#include "fs/walk.h"

#include <algorithm>

#include "fs/file.h"
#include "fs/internal/walk_platform.h"
#include "fs/path.h"

namespace ostrevo::fs {
namespace {

// A listed name joined to a full directory path as it is: cleaning could change what it names.
std::string joinFull(const std::string& fullDir, std::string_view name) {
  std::string s;
  s.reserve(fullDir.size() + 1 + name.size());
  s.append(fullDir);
  if (!s.empty() && s.back() != kSeparator) s.push_back(kSeparator);
  s.append(name);
  return s;
}

}  // namespace

bool leadsToFile(const WalkEntry& entry) {
  switch (entry.type) {
    case EntryType::kFile:
      return true;
    case EntryType::kLink:
    case EntryType::kUnknown:
      return isRegularFile(entry.openPath());
    case EntryType::kDirectory:
    case EntryType::kSpecial:
      break;
  }
  return false;
}

Walker::Walker(std::string root) : root_(std::move(root)) {}

bool Walker::next(WalkEntry& entry) {
  entry.error = false;
  entry.isDir = false;
  entry.type = EntryType::kUnknown;
  entry.fullPath.clear();
  if (!rootDone_) {
    rootDone_ = true;
    entry.path = root_;
    entry.name = baseName(entry.path);
    entry.fullPath = fullPathOf(root_);
    // The root was chosen by following links, so a link to a directory is walked here.
    const std::optional<EntryType> type = entryType(entry.openPath(), /*followLink=*/true);
    entry.error = !type;
    entry.type = type.value_or(EntryType::kUnknown);
    entry.isDir = type == EntryType::kDirectory;
    if (entry.isDir) descend(entry.path, entry.fullPath);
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
    if (!frame.fullDir.empty()) entry.fullPath = joinFull(frame.fullDir, d.name);
    entry.type = d.type;
    if (d.type == EntryType::kUnknown) {
      const std::optional<EntryType> type = entryType(entry.openPath(), /*followLink=*/false);
      entry.error = !type;
      entry.type = type.value_or(EntryType::kUnknown);
    }
    entry.isDir = entry.type == EntryType::kDirectory;
    if (entry.isDir) descend(entry.path, entry.fullPath);  // invalidates frame
    return true;
  }
  return false;
}

void Walker::descend(const std::string& dir, const std::string& fullDir) {
  Frame frame;
  frame.dir = dir;
  frame.fullDir = fullDir;
  // Only the root is as the caller gave it; every path below it was cleaned by joining.
  frame.dirIsClean = !stack_.empty();
  listDirectory(fullDir.empty() ? dir : fullDir, frame.entries);
  std::sort(frame.entries.begin(), frame.entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  stack_.push_back(std::move(frame));
}

}  // namespace ostrevo::fs
