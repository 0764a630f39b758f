// How the Windows walk tells links from the folders and files it goes into.
#pragma once

#include <windows.h>

namespace ostrevo::fs {

// True when a listed entry with these attributes and reparse tag (the listing's dwReserved0)
// is a link: a reparse point whose tag names another place (symbolic links, junctions) or that
// reports no tag at all. Wine lists a Unix link to a folder as a directory and reparse point
// with tag 0, while a handle opened on it reports a plain directory, so only the listing can
// tell. Other reparse points (cloud placeholders, deduplicated files) are the files and
// folders they seem to be.
bool isLinkListing(DWORD attributes, DWORD reparseTag);

}  // namespace ostrevo::fs
