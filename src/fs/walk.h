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

// What an entry is, as far as the listing or a status query that does not follow links tells.
enum class EntryType {
  kDirectory,
  kFile,     // a regular file
  kLink,     // a symbolic link or junction, whatever it leads to
  kSpecial,  // a FIFO, socket or device: never opened, since opening one can affect others
  kUnknown,  // the listing did not tell
};

struct WalkEntry {
  std::string path;       // as the walk formed it
  std::string_view name;  // last element of path (points into path)
  bool isDir = false;     // a real directory, not a link to one
  bool error = false;     // the entry could not be examined; callers skip it
  EntryType type = EntryType::kUnknown;
  // The path that names exactly this entry where path may not (on Windows the "\\?\" form,
  // so that a listed "nul.txt" or "sub." is not taken for a device or for "sub"); empty where
  // path serves.
  std::string fullPath;

  // The path to open the entry by.
  const std::string& openPath() const { return fullPath.empty() ? path : fullPath; }
};

// True when the entry is a regular file or a link that leads to one: the only entries worth
// opening. Asks the file system only when the entry is a link.
bool leadsToFile(const WalkEntry& entry);

// One listed directory entry, before it is visited.
struct DirEntry {
  std::string name;
  EntryType type;
};

class Walker {
 public:
  explicit Walker(std::string root);
  // Fills entry with the next entry; false when the walk is over.
  bool next(WalkEntry& entry);

 private:
  void descend(const std::string& dir, const std::string& fullDir);

  struct Frame {
    std::string dir;
    std::string fullDir;            // as fullPathOf made it, or empty where dir serves
    std::vector<DirEntry> entries;  // sorted
    std::size_t next = 0;
    bool dirIsClean = false;
  };
  std::string root_;
  bool rootDone_ = false;
  std::vector<Frame> stack_;
};

}  // namespace ostrevo::fs
