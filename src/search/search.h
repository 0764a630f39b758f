// The search pass: decides which files qualify, counts them, walks the tree, takes each
// file's text, finds up to five hits per file and returns them as Results.
//
// Nothing here reports an error: what cannot be read gives empty text, what cannot be walked
// is passed over.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "console/output.h"

namespace ostrevo {

struct Result {
  std::string Name;     // the file's own name
  std::string Path;     // the file's path as the walk formed it
  std::string Snippet;  // one line of the file's text around the hit
};

inline constexpr int kMaxHitsPerFile = 5;
inline constexpr std::size_t kMaxResults = 500;

// The lower-case extensions (with their dot) of plain-text files.
const std::unordered_set<std::string>& textExtensions();

// The extension of path: the suffix from the last "." after the last separator ("/" or "\"),
// lower-cased; empty when there is none.
std::string extensionOf(std::string_view path);

// True for a file (not a directory) of a type that the search reads.
bool qualifies(std::string_view path, bool docxOnly);

// The number of qualifying files under root.
std::int64_t countFiles(const std::string& root, bool docxOnly);

// The text of one file: the first 2 MiB of a plain-text file, the document text of a .docx
// file, and empty text for any other path or what cannot be read.
std::string extractText(const std::string& path);

// Searches every qualifying file under root for the lower-cased keywords. Writes the counting
// message, the progress line and the completion line to out.
std::vector<Result> search(const std::string& root, const std::vector<std::string>& keywords,
                           bool docxOnly, console::Output& out = console::standardOutput());

}  // namespace ostrevo
