// The search pass: decides which files qualify, counts them, walks the tree, takes each
// file's text, finds up to five hits per file and returns them as Results, in the walk's order
// however many threads read the files.
//
// Nothing here reports an error: what cannot be read gives empty text, what cannot be walked
// is passed over. How far the search has come goes to a Progress, which the dialog turns into
// the lines it prints; the search pass itself writes nothing.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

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

// What a search tells while it runs, in this order: counting(), then either nothingToSearch()
// or searching() at most once per kProgressInterval and finished() once. Counts are of
// qualifying files; results is how many records the search holds so far.
class Progress {
 public:
  virtual ~Progress() = default;
  // The qualifying files are being counted.
  virtual void counting() = 0;
  // None qualifies: the search ends here, with no results.
  virtual void nothingToSearch() = 0;
  // processed of total files handled so far. processed may exceed total when files appear
  // during the search.
  virtual void searching(std::int64_t processed, std::int64_t total, std::size_t results) = 0;
  // Every file has been handled.
  virtual void finished(std::int64_t processed, std::int64_t total, std::size_t results) = 0;
};

// The least time between two calls of Progress::searching.
inline constexpr std::chrono::milliseconds kProgressInterval{300};

// How a search runs. The results, and what progress is told (but for when), are the same
// whatever it says.
struct SearchSettings {
  using FileHook = std::function<void(std::int64_t index)>;
  // Threads that read and match files; 0 for searchThreads(root). On more than one, the count
  // walk, the search walk and each reading thread run beside each other, and the results are
  // taken in the walk's order.
  unsigned threads = 0;
  // For tests: called on the thread about to read the file numbered index (from 0, in the
  // walk's order) when the files are read on several threads, before the file is opened.
  FileHook beforeFile;
};

// The threads a search of root reads files on by default: OSTREVO_THREADS when it is a whole
// number from 1 (64 at most); one where root lies on a disk that seeks; otherwise the logical
// processors the program may run on, 16 at most.
unsigned searchThreads(const std::string& root);

// Searches every qualifying file under root for the lower-cased keywords, telling progress how
// far it has come. Progress is told on the calling thread only.
std::vector<Result> search(const std::string& root, const std::vector<std::string>& keywords,
                           bool docxOnly, Progress& progress, const SearchSettings& settings = {});

}  // namespace ostrevo
