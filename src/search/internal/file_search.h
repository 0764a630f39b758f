// What the search does with one file, the same on one thread and on many: which files it
// takes, and turning one of them into its records.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "docx/docx.h"
#include "fs/file.h"
#include "fs/walk.h"
#include "match/matcher.h"
#include "search/search.h"
#include "zip/source.h"

namespace ostrevo::search_internal {

enum class FileKind { kOther, kPlainText, kDocx };

// What the extension of path makes of it: the set is tested first.
FileKind kindOf(std::string_view path);

bool qualifiesAs(FileKind kind, bool docxOnly);

// The kind of a walk entry the search takes, or kOther for one it passes over.
FileKind searchedKind(const fs::WalkEntry& entry, bool docxOnly);

// Asking the system to fetch a file's start before it is read (RandomAccessFile::willNeed) lets
// a cold disk work on several files at once. A hint costs calls per file, which a warm cache
// does not need, so hints are given only while reading waits for the disk: after a file that
// took longer than kWaited plus a nanosecond a byte (from memory, reading and matching take
// well under that), the next kHintedFiles files get them.
inline constexpr std::chrono::microseconds kWaited{50};
inline constexpr int kHintedFiles = 256;

inline bool waitedForDisk(std::chrono::nanoseconds elapsed, std::size_t textBytes) {
  return elapsed >= kWaited + std::chrono::nanoseconds(textBytes);
}

// How much of a file of the kind to ask for ahead: what is read of a plain-text file; all of
// most Word documents, whose main part and central directory are what is read of them.
std::uint64_t bytesAhead(FileKind kind);

// One thread's means of searching file after file: its readers and matcher, reused from file
// to file so that the hot loop allocates nothing once warmed up.
class FileSearcher {
 public:
  explicit FileSearcher(const std::vector<std::string>& keywords);

  // Appends to records at most limit records for the hits in the file that entry names, opened
  // as source (null when it is not open: no text). Returns the bytes of text read. Memory that
  // runs out while matching costs the file the rest of its hits, not those already made.
  std::size_t search(const fs::WalkEntry& entry, FileKind kind, const zip::FileSource* source,
                     std::size_t limit, std::vector<Result>& records);

 private:
  fs::PrefixReader plain_;  // the text of a plain-text file
  docx::DocxReader docx_;   // the text of a Word document
  match::Matcher matcher_;
  std::size_t snippetKeywordLength_;  // bytes of the first keyword
};

// Where a search the threads handed over goes on: the first `done` qualifying files of the walk
// are handled, giving results; total is the count's, if it was whole.
struct Resume {
  std::int64_t done = 0;
  std::vector<Result> results;
  std::optional<std::int64_t> total;
};

// The search pass with every file read and matched on the calling thread, from the start or
// from where resume says (the files before are passed over unopened).
std::vector<Result> searchOnOneThread(const std::string& root,
                                      const std::vector<std::string>& keywords, bool docxOnly,
                                      Progress& progress, Resume resume = {});

}  // namespace ostrevo::search_internal
