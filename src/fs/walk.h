// Depth-first directory walk.
//
// The root is visited first, under the path exactly as given; then each directory's entries
// in byte-wise ascending order of their names, each directory right before its contents.
// An entry's path is its directory's path joined to its name and cleaned. Links are entries
// that are not directories and are never followed, except that a root which is a link to a
// directory is walked. A directory that cannot be listed is visited but yields no entries
// (those listed before an error are still visited). The walker holds no open directory while
// it descends and uses no recursion, so tree depth is bounded only by memory.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ostrevo::fs {

struct WalkEntry {
  std::string path;       // as the walk formed it
  std::string_view name;  // last element of path (points into path)
  bool isDir = false;     // a real directory, not a link to one
  bool error = false;     // the entry could not be examined; callers skip it
};

// One listed directory entry, before it is visited.
struct DirEntry {
  std::string name;
  enum class Kind { kDirectory, kOther, kUnknown } kind;
};

// Lists the names in dir (without "." and ".."), each with its kind if the listing tells it.
// Returns false when the directory could not be opened; entries read before an error are kept.
bool listDirectory(const std::string& dir, std::vector<DirEntry>& out);

// Kind of the entry at path, links not followed; error when it cannot be examined.
// followLink: follow a link at path itself (used for the root only).
enum class EntryKind { kDirectory, kOther, kError };
EntryKind entryKind(const std::string& path, bool followLink);

class Walker {
 public:
  explicit Walker(std::string root);
  // Fills entry with the next entry; false when the walk is over.
  bool next(WalkEntry& entry);

 private:
  void descend(const std::string& dir);

  struct Frame {
    std::string dir;
    std::vector<DirEntry> entries;  // sorted
    std::size_t next = 0;
    bool dirIsClean = false;
  };
  std::string root_;
  bool rootDone_ = false;
  std::vector<Frame> stack_;
};

}  // namespace ostrevo::fs
