// What each platform's walk_*.cpp gives the walk: folders held open by a descriptor or handle,
// opened one relative to another without following links, listed through that handle, and the
// entries in them typed and opened by name. Nothing below the root is ever named by a path, so
// an entry swapped for a link after it was listed is not followed, and depth costs nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fs/walk.h"

namespace ostrevo::fs::internal {

// A folder held open: a descriptor on POSIX, a handle on Windows; closed when the object goes.
class Folder {
 public:
  explicit Folder(std::intptr_t handle) : handle_(handle) {}
  ~Folder();
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  std::intptr_t handle() const { return handle_; }

 private:
  std::intptr_t handle_;
};

// What tells one folder from another on the same system: device and inode on POSIX, volume
// serial and file id on Windows.
struct FolderId {
  std::uint64_t device = 0;
  std::uint64_t node = 0;
  bool operator==(const FolderId&) const = default;
};

// True for an error that says the process or system ran short of descriptors, handles or the
// memory for them: the open may work once something else is closed.
bool isShortOfDescriptors(std::int64_t error);

// Opens the folder at path, links followed (the root was chosen by following them). *out is
// set when the result is kOpened.
OpenResult openFolderByPath(const std::string& path, std::shared_ptr<Folder>* out);

// Opens the folder name in parent without following a link there: a link swapped in since the
// listing fails to open.
OpenResult openChildFolder(const Folder& parent, const std::string& name,
                           std::shared_ptr<Folder>* out);

// Opens the folder that holds folder (its ".."), where the platform can; kFailed where not.
OpenResult openParentFolder(const Folder& folder, std::shared_ptr<Folder>* out);

// Lists the names in folder (without "." and ".."), each with its type if the listing tells
// it. False when it could not be listed at all; entries read before an error are kept.
bool listFolder(const Folder& folder, std::vector<DirEntry>& out);

// The folder's identity; nullopt when the system will not tell.
std::optional<FolderId> folderId(const Folder& folder);

// Type of the entry name in folder (never kUnknown); nullopt when it cannot be examined.
// followLink: what a link there leads to, rather than the link.
std::optional<EntryType> entryTypeAt(const Folder& folder, const std::string& name,
                                     bool followLink);

// Type of the entry at path, links followed (the root only); nullopt when it cannot be
// examined.
std::optional<EntryType> entryTypeByPath(const std::string& path);

}  // namespace ostrevo::fs::internal
