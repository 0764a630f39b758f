#include <new>

#include "search/internal/file_search.h"
#include "search/plain_text.h"
#include "search/snippet.h"

namespace ostrevo::search_internal {
namespace {

constexpr std::string_view kDocxExtension = ".docx";

}  // namespace

FileKind kindOf(std::string_view path) {
  const std::string ext = extensionOf(path);
  if (textExtensions().contains(ext)) return FileKind::kPlainText;
  if (ext == kDocxExtension) return FileKind::kDocx;
  return FileKind::kOther;
}

std::uint64_t bytesAhead(FileKind kind) {
  return kind == FileKind::kDocx ? std::uint64_t{4} * 1024 * 1024 : kMaxPlainTextBytes;
}

bool qualifiesAs(FileKind kind, bool docxOnly) {
  return kind == FileKind::kDocx || (kind == FileKind::kPlainText && !docxOnly);
}

FileKind searchedKind(const fs::WalkEntry& entry, bool docxOnly) {
  if (entry.error || entry.isDir) return FileKind::kOther;
  const FileKind kind = kindOf(entry.path);
  return qualifiesAs(kind, docxOnly) ? kind : FileKind::kOther;
}

FileSearcher::FileSearcher(const std::vector<std::string>& keywords)
    : matcher_(keywords), snippetKeywordLength_(keywords.empty() ? 0 : keywords.front().size()) {}

std::size_t FileSearcher::search(const fs::WalkEntry& entry, FileKind kind,
                                 const zip::FileSource* source, std::size_t limit,
                                 std::vector<Result>& records) {
  matcher_.start(limit);
  std::size_t textBytes = 0;
  try {
    std::string_view text;
    if (source != nullptr && kind == FileKind::kPlainText) {
      text = readPlainText(source->file(), plain_, matcher_);
    } else if (source != nullptr && kind == FileKind::kDocx) {
      text = docx_.read(*source);
    }
    textBytes = text.size();
    for (const std::size_t position : matcher_.finish(text)) {
      records.push_back(Result{std::string(entry.name), entry.path,
                               makeSnippet(text, position, snippetKeywordLength_)});
    }
  } catch (const std::bad_alloc&) {
    // What matching this file's text needs (a piece of it lower-cased, its snippets) cannot be
    // had: the file keeps the hits it made, and the search goes on with the next one. The
    // matcher and the readers begin each file afresh.
  }
  return textBytes;
}

}  // namespace ostrevo::search_internal
