#include "search/search.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "fs/file.h"
#include "fs/walk.h"
#include "search/internal/file_search.h"
#include "search/internal/worker_pass.h"
#include "text/case.h"

namespace ostrevo {
namespace {

using namespace search_internal;

// The most threads a search uses by default. The walk that feeds the workers and the commits
// behind them are one thread each: on this machine the walk lists about
// WALK_RATE files a second, which about 16 workers reading small files keep up with; and
// each worker holds readers of its own, up to 4 MiB once warm. Past 16 a search gains little
// and costs memory.
constexpr unsigned kMostThreads = 16;
// What OSTREVO_THREADS may ask for.
constexpr unsigned kMostThreadsAsked = 64;

bool isPathSeparator(char c) { return c == '/' || c == '\\'; }

// OSTREVO_THREADS as a whole number from 1 to kMostThreadsAsked, or 0 when it is not one.
unsigned threadsAsked() {
  const char* value = std::getenv("OSTREVO_THREADS");
  if (value == nullptr || *value == '\0') return 0;
  unsigned n = 0;
  for (const char* p = value; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return 0;
    n = std::min(n * 10 + static_cast<unsigned>(*p - '0'), kMostThreadsAsked);
  }
  return n;
}

}  // namespace

const std::unordered_set<std::string>& textExtensions() {
  static const std::unordered_set<std::string> set = {
      ".txt",  ".md", ".log", ".csv",  ".json", ".html", ".htm",  ".xml", ".ini",
      ".conf", ".py", ".js",  ".css",  ".sql",  ".yml",  ".yaml", ".bat", ".sh",
      ".vbs",  ".ts", ".tsx", ".java", ".c",    ".cpp",  ".h"};
  return set;
}

std::string extensionOf(std::string_view path) {
  for (std::size_t i = path.size(); i > 0; --i) {
    const char c = path[i - 1];
    if (c == '.') return text::toLower(path.substr(i - 1));
    if (isPathSeparator(c)) break;
  }
  return {};
}

bool qualifies(std::string_view path, bool docxOnly) { return qualifiesAs(kindOf(path), docxOnly); }

std::int64_t countFiles(const std::string& root, bool docxOnly) {
  std::int64_t total = 0;
  fs::Walker walker(root);
  fs::WalkEntry entry;
  while (walker.next(entry)) {
    if (searchedKind(entry, docxOnly) != FileKind::kOther) ++total;
  }
  return total;
}

unsigned searchThreads(const std::string& root) {
  if (const unsigned asked = threadsAsked(); asked > 0) return asked;
  // Reading several files at once makes a disk that seeks slower than reading one.
  if (fs::hasSeekPenalty(root)) return 1;
  return std::min(processorCount(), kMostThreads);
}

std::vector<Result> search(const std::string& root, const std::vector<std::string>& keywords,
                           bool docxOnly, Progress& progress, const SearchSettings& settings) {
  progress.counting();
  const unsigned threads = settings.threads > 0 ? settings.threads : searchThreads(root);
  if (threads > 1) {
    if (const std::optional<WorkerPlan> plan = planWorkers(threads)) {
      return searchOnWorkers(root, keywords, docxOnly, progress, *plan, settings.beforeFile);
    }
  }
  return searchOnOneThread(root, keywords, docxOnly, progress);
}

}  // namespace ostrevo
