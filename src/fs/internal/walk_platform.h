// What each platform's walk_*.cpp gives the walk: listing a directory, typing one entry, and
// the full form of the root.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "fs/walk.h"

namespace ostrevo::fs {

// Lists the names in dir (without "." and ".."), each with its type if the listing tells it.
// Returns false when the directory could not be opened; entries read before an error are kept.
bool listDirectory(const std::string& dir, std::vector<DirEntry>& out);

// Type of the entry at path (never kUnknown); nullopt when it cannot be examined.
// followLink: follow a link at path itself (used for the root only).
std::optional<EntryType> entryType(const std::string& path, bool followLink);

// The form of root by which the walk lists it and opens what is below it, names joined to it
// as the listing gave them; empty where root serves as it is. On Windows: root made full once
// by the usual rules, with the "\\?\" prefix that keeps the names joined to it from being
// read by those rules again.
std::string fullPathOf(const std::string& root);

}  // namespace ostrevo::fs
