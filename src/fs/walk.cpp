#include "fs/walk.h"

#include <algorithm>
#include <optional>

#include "fs/internal/walk_platform.h"
#include "fs/path.h"

namespace ostrevo::fs {

using namespace internal;

WalkEntry& WalkEntry::operator=(const WalkEntry& other) {
  if (this == &other) return *this;
  const std::size_t nameAt =
      other.name.empty() ? 0 : static_cast<std::size_t>(other.name.data() - other.path.data());
  path.assign(other.path);
  name = std::string_view(path).substr(nameAt, other.name.size());
  isDir = other.isDir;
  error = other.error;
  type = other.type;
  folder = other.folder;
  return *this;
}

bool leadsToFile(const WalkEntry& entry) {
  switch (entry.type) {
    case EntryType::kFile:
      return true;
    case EntryType::kLink:
    case EntryType::kUnknown: {
      const std::optional<EntryType> type =
          entry.folder ? entryTypeAt(*entry.folder, std::string(entry.name), /*followLink=*/true)
                       : entryTypeByPath(entry.path);
      return type == EntryType::kFile;
    }
    case EntryType::kDirectory:
    case EntryType::kSpecial:
      break;
  }
  return false;
}

// A folder on the walk's path: its listing and how far the walk has come in it.
struct Walker::Frame {
  std::string dir;   // the path it is printed by
  std::string name;  // its name in the folder above; unused for the root
  // Held while the walk may still open something in it; null once let go (and where it could
  // not be opened at all).
  std::shared_ptr<Folder> folder;
  // What it was when let go, so that the folder opened again in its place is known to be it.
  std::optional<FolderId> id;
  std::vector<DirEntry> entries;  // sorted
  std::size_t next = 0;
  bool dirIsClean = false;  // dir was made by joinCleanDir, so names join it without cleaning
};

Walker::Walker(std::string root, DescriptorLender* lender)
    : root_(std::move(root)), lender_(lender) {}

Walker::~Walker() = default;

bool Walker::next(WalkEntry& entry) {
  entry.error = false;
  entry.isDir = false;
  entry.type = EntryType::kUnknown;
  entry.folder.reset();  // holds no folder the walk has let go of
  if (!rootDone_) {
    rootDone_ = true;
    entry.path = root_;
    entry.name = baseName(entry.path);
    // The root was chosen by following links, so a link to a directory is walked here.
    const std::optional<EntryType> type = entryTypeByPath(root_);
    entry.error = !type;
    entry.type = type.value_or(EntryType::kUnknown);
    entry.isDir = type == EntryType::kDirectory;
    if (entry.isDir) descend(entry);
    return true;
  }
  while (!stack_.empty()) {
    const std::size_t top = stack_.size() - 1;
    Frame& frame = stack_[top];
    if (frame.next == frame.entries.size()) {
      // Going back up: the folder above is found again through this one's "..", checked to be
      // the folder it was, while this one is still held.
      if (top > 0 && frame.folder && !stack_[top - 1].folder &&
          stack_[top - 1].next < stack_[top - 1].entries.size()) {
        reopenFromParent(top - 1);
      }
      stack_.pop_back();
      continue;
    }
    if (!holdFolder(top)) {
      // The folder is gone, or another stands in its place: the rest of it is passed over.
      frame.next = frame.entries.size();
      continue;
    }
    const DirEntry& d = frame.entries[frame.next++];
    entry.path = frame.dirIsClean ? joinCleanDir(frame.dir, d.name) : joinPath(frame.dir, d.name);
    // A listed name is a single element, so the cleaned join ends with it.
    entry.name = std::string_view(entry.path).substr(entry.path.size() - d.name.size());
    entry.folder = frame.folder;
    entry.type = d.type;
    if (d.type == EntryType::kUnknown) {
      const std::optional<EntryType> type = entryTypeAt(*frame.folder, d.name, false);
      entry.error = !type;
      entry.type = type.value_or(EntryType::kUnknown);
    }
    entry.isDir = entry.type == EntryType::kDirectory;
    if (entry.isDir) descend(entry);  // invalidates frame
    return true;
  }
  return false;
}

void Walker::releaseSpareFolders() {
  if (!stack_.empty()) releaseAllBut(stack_.size() - 1);
}

bool Walker::releaseAllBut(std::size_t keep) {
  bool released = false;
  for (std::size_t i = 0; i < stack_.size(); ++i) {
    if (i != keep && stack_[i].folder) {
      release(stack_[i]);
      released = true;
    }
  }
  return released;
}

void Walker::descend(const WalkEntry& entry) {
  Frame frame;
  frame.dir = entry.path;
  frame.name = std::string(entry.name);
  // Only the root is as the caller gave it; every path below it was cleaned by joining.
  frame.dirIsClean = !stack_.empty();
  std::shared_ptr<Folder> folder;
  OpenResult opened = OpenResult::kFailed;
  if (stack_.empty()) {
    opened = openRelieved([&] { return openFolderByPath(root_, &folder); }, 0);
  } else {
    const std::size_t parent = stack_.size() - 1;
    opened = openRelieved(
        [&] { return openChildFolder(*stack_[parent].folder, frame.name, &folder); }, parent);
  }
  if (opened == OpenResult::kOpened) {
    listFolder(*folder, frame.entries);
    std::sort(frame.entries.begin(), frame.entries.end(),
              [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    if (!frame.entries.empty()) frame.folder = std::move(folder);
  }
  stack_.push_back(std::move(frame));
  trimHeld(stack_.size() - 1);
}

bool Walker::holdFolder(std::size_t i) {
  if (stack_[i].folder) return true;
  if (!stack_[i].id) return false;
  // The nearest folder above that is still held, if any; else the root is opened by its path.
  std::size_t from = i;
  while (from > 0 && !stack_[from - 1].folder) --from;
  for (std::size_t k = from; k <= i; ++k) {
    std::shared_ptr<Folder> folder;
    const OpenResult opened =
        k == 0
            ? openRelieved([&] { return openFolderByPath(root_, &folder); }, 0)
            : openRelieved(
                  [&] { return openChildFolder(*stack_[k - 1].folder, stack_[k].name, &folder); },
                  k - 1);
    if (opened != OpenResult::kOpened) return false;
    const std::optional<FolderId> id = folderId(*folder);
    if (!id || id != stack_[k].id) return false;
    stack_[k].folder = std::move(folder);
  }
  trimHeld(i);
  return true;
}

bool Walker::reopenFromParent(std::size_t i) {
  std::shared_ptr<Folder> folder;
  if (openParentFolder(*stack_[i + 1].folder, &folder) != OpenResult::kOpened) return false;
  const std::optional<FolderId> id = folderId(*folder);
  if (!id || id != stack_[i].id) return false;
  stack_[i].folder = std::move(folder);
  return true;
}

void Walker::trimHeld(std::size_t keep) {
  std::size_t held = 0;
  for (const Frame& f : stack_) held += f.folder ? 1 : 0;
  for (std::size_t i = 0; held > kHeldFolders && i < stack_.size(); ++i) {
    if (i == keep || !stack_[i].folder) continue;
    release(stack_[i]);
    --held;
  }
}

void Walker::release(Frame& frame) {
  if (!frame.folder) return;
  frame.id = folderId(*frame.folder);
  frame.folder.reset();
}

template <class Open>
OpenResult Walker::openRelieved(Open open, std::size_t keep) {
  for (;;) {
    const OpenResult opened = open();
    if (opened != OpenResult::kShort) return opened;
    // Files held ahead are cheaper to open again than folders found again, so they go first.
    if (lender_ != nullptr && lender_->giveBackOne()) continue;
    if (!releaseAllBut(keep)) return OpenResult::kFailed;
  }
}

}  // namespace ostrevo::fs
