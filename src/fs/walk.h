// Depth-first directory walk.
//
// The root is visited first, under the path exactly as given; then each directory's entries
// in byte-wise ascending order of their names, each directory right before its contents.
// An entry's path is its directory's path joined to its name and cleaned. Links are entries
// that are not directories and are never followed, except that a root which is a link to a
// directory is walked. A directory that cannot be listed is visited but yields no entries
// (those listed before an error are still visited).
//
// Below the root nothing is named by a path: each folder is opened relative to the one that
// holds it, without following a link, and listed through its own descriptor (handle), and an
// entry is opened relative to its folder (openEntry in file.h). So a folder or file swapped for
// a link after it was listed is never followed, and a tree deeper than the system's longest
// path is walked whole. The walk holds descriptors for at most kHeldFolders folders on its
// path, whatever the depth; a folder it let go is opened again from the nearest one still held
// when the walk comes back to it, and only if it is still the folder it listed. The walker
// uses no recursion, so tree depth is bounded only by memory.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ostrevo::fs {

// What an entry is, as far as the listing or a status query that does not follow links tells.
enum class EntryType {
  kDirectory,
  kFile,     // a regular file
  kLink,     // a symbolic link or junction, whatever it leads to
  kSpecial,  // a FIFO, socket or device: never opened, since opening one can affect others
  kUnknown,  // the listing did not tell
};

// How an attempt to open something went.
enum class OpenResult {
  kOpened,
  // The process or the system ran short of descriptors (handles) or of memory for them: it
  // may open once something else held is closed.
  kShort,
  kFailed,
};

namespace internal {
class Folder;
}  // namespace internal

struct WalkEntry {
  WalkEntry() = default;
  // name points into path: a copy points it into its own path (a short path lives inside the
  // string object, so the source's view would not do), and a copy into an entry keeps that
  // entry's path memory.
  WalkEntry(const WalkEntry& other) { *this = other; }
  WalkEntry& operator=(const WalkEntry& other);

  std::string path;       // as the walk formed it
  std::string_view name;  // last element of path (points into path)
  bool isDir = false;     // a real directory, not a link to one
  bool error = false;     // the entry could not be examined; callers skip it
  EntryType type = EntryType::kUnknown;
  // The folder the entry was listed in, which it is opened relative to; null for the root,
  // which is opened by its path.
  std::shared_ptr<const internal::Folder> folder;
};

// True when the entry is a regular file or a link that leads to one: the only entries worth
// opening. Asks the file system only when the entry is a link.
bool leadsToFile(const WalkEntry& entry);

// One listed directory entry, before it is visited.
struct DirEntry {
  std::string name;
  EntryType type;
};

// Someone else who holds descriptors while the walk runs (files opened ahead of their turn),
// asked to give one back when the walk runs short of them.
class DescriptorLender {
 public:
  virtual ~DescriptorLender() = default;
  // Closes one descriptor that can be opened again later; false when none is held.
  virtual bool giveBackOne() = 0;
};

class Walker {
 public:
  // The most folders the walker holds open at once for itself.
  static constexpr std::size_t kHeldFolders = 8;

  // lender, if any, is asked for a descriptor before the walk gives up on a folder for want of
  // them; it must outlive the walker.
  explicit Walker(std::string root, DescriptorLender* lender = nullptr);
  ~Walker();
  Walker(const Walker&) = delete;
  Walker& operator=(const Walker&) = delete;

  // Fills entry with the next entry; false when the walk is over.
  bool next(WalkEntry& entry);

  // Closes every folder the walker holds but the one whose entries it is handing out, for a
  // caller that ran short of descriptors; they are opened again when needed.
  void releaseSpareFolders();

 private:
  struct Frame;

  void descend(const WalkEntry& entry);
  // Makes sure frame i holds its folder, opening it again if it was let go; false when it
  // cannot be had as it was.
  bool holdFolder(std::size_t i);
  bool reopenFromParent(std::size_t i);
  bool reopenFromAbove(std::size_t i);
  // Lets go of folders beyond kHeldFolders, the shallowest first, keeping frame keep.
  void trimHeld(std::size_t keep);
  // Lets go of every folder held but frame keep's; false when there was none.
  bool releaseAllBut(std::size_t keep);
  static void release(Frame& frame);
  // Runs open until it does not fail for want of descriptors or nothing more can be freed.
  template <class Open>
  OpenResult openRelieved(Open open, std::size_t keep);

  std::string root_;
  DescriptorLender* lender_;
  bool rootDone_ = false;
  std::vector<Frame> stack_;
};

}  // namespace ostrevo::fs
