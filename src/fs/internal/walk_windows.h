// How the Windows walk tells links from the folders and files it goes into, and opens an entry
// relative to the folder it was listed in (shared with file reading).
#pragma once

#include <windows.h>

#include <optional>
#include <string_view>

#include "fs/internal/handle_windows.h"
#include "fs/walk.h"

namespace ostrevo::fs::internal {

// True when a listed entry with these attributes and reparse tag (what the listing reports in
// place of the size of its extended attributes) is a link: a reparse point whose tag names
// another place (symbolic links, junctions) or that reports no tag at all. Wine lists a Unix
// link to a folder as a directory and reparse point with tag 0, while a handle opened on it
// reports a plain directory, so there only the listing can tell. Other reparse points (files
// the system compressed, cloud placeholders, deduplicated files) are the files and folders
// they seem to be.
bool isLinkListing(DWORD attributes, DWORD reparseTag);

// The attributes and reparse tag of what h is open on.
std::optional<FILE_ATTRIBUTE_TAG_INFO> attributesOf(HANDLE h);

// Opens name, an entry listed in folder, relative to the folder's handle (NtCreateFile with
// RootDirectory): the name is taken as it was listed, never by the path rules that make
// "nul.txt" a device or "sub." another folder, and nothing above the folder is looked up
// again, however long its path. options are NtCreateFile's (FILE_DIRECTORY_FILE and the like).
//
// Without followLink, a link at name is never gone through, whenever it was put there: the
// open stops at a reparse point (FILE_OPEN_REPARSE_POINT) and the handle's own attributes and
// tag are checked, so a link is refused (kFailed). A reparse point that is no link is opened
// again through its filter, so that it reads as the file it stands for, and kept only if it is
// still the same file. Under Wine a Unix link is followed all the same: its handles do not
// show one (see isLinkListing).
OpenResult openInFolder(HANDLE folder, std::string_view name, ACCESS_MASK access, ULONG options,
                        bool followLink, FileHandle* out);

}  // namespace ostrevo::fs::internal
