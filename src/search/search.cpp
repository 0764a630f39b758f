#include "search/search.h"

#include <array>
#include <chrono>
#include <optional>

#include "fs/file.h"
#include "fs/walk.h"
#include "search/docx.h"
#include "search/matcher.h"
#include "search/plain_text.h"
#include "search/snippet.h"
#include "text/case.h"
#include "zip/source.h"

namespace ostrevo {
namespace {

constexpr std::string_view kDocxExtension = ".docx";
constexpr auto kProgressInterval = std::chrono::milliseconds(300);

bool isPathSeparator(char c) { return c == '/' || c == '\\'; }

// Reused from file to file so that the hot loop allocates nothing once warmed up.
struct Buffers {
  fs::PrefixReader plain;  // the text of a plain-text file
  DocxReader docx;         // the text of a Word document
};

enum class FileKind { kOther, kPlainText, kDocx };

// What the extension of path makes of it: the set is tested first.
FileKind kindOf(std::string_view path) {
  const std::string ext = extensionOf(path);
  if (textExtensions().contains(ext)) return FileKind::kPlainText;
  if (ext == kDocxExtension) return FileKind::kDocx;
  return FileKind::kOther;
}

bool qualifiesAs(FileKind kind, bool docxOnly) {
  return kind == FileKind::kDocx || (kind == FileKind::kPlainText && !docxOnly);
}

// The text of an opened file of the given kind, as a view into buffers; matcher sees plain
// text grow as it is read.
std::string_view textOf(FileKind kind, const zip::FileSource& source, Buffers& buffers,
                        Matcher& matcher) {
  switch (kind) {
    case FileKind::kPlainText:
      return readPlainText(source.file(), buffers.plain, matcher);
    case FileKind::kDocx:
      return buffers.docx.read(source);
    case FileKind::kOther:
      break;
  }
  return {};
}

// On a cold cache a search is mostly waiting for the disk, one file after another. So the walk
// runs a few files ahead of the reading: a file is opened as soon as the walk reaches it, and
// the system asked to start fetching its start, while the files before it are still being
// read and matched. The files are still read one at a time, in the walk's order.
constexpr std::size_t kFilesAhead = 16;
// A hint costs a call per file, which a warm cache does not need, so hints are given only
// while reading waits for the disk: after a file that took longer than kWaited plus a
// nanosecond a byte (from memory, reading and matching take well under that), the next
// kHintedFiles files get them.
constexpr std::chrono::microseconds kWaited{50};
constexpr int kHintedFiles = 256;
// How much of a Word document to ask for ahead: all of most, whose main part and central
// directory are what is read of them.
constexpr std::uint64_t kDocxAheadBytes = std::uint64_t{4} * 1024 * 1024;

// A qualifying file that the walk has reached.
struct Upcoming {
  std::string path;           // as the walk formed it
  std::size_t nameStart = 0;  // where the file's own name begins in path
  FileKind kind = FileKind::kOther;
  // Opened ahead; none for a FIFO, device and the like, or a file that could not be opened.
  std::optional<zip::FileSource> file;
  bool hinted = false;

  std::string_view name() const { return std::string_view(path).substr(nameStart); }
};

// The qualifying files of a walk in its order, with up to kFilesAhead - 1 of them opened ahead
// of the one being read.
class FilesAhead {
 public:
  FilesAhead(const std::string& root, bool docxOnly) : walker_(root), docxOnly_(docxOnly) {}

  // The next file, or null at the end; valid until the next call, which closes it.
  Upcoming* next() {
    if (holding_) {
      ring_[head_].file.reset();  // closes it
      head_ = (head_ + 1) % kFilesAhead;
      --count_;
      holding_ = false;
    }
    while (count_ < kFilesAhead && reachNext()) {
    }
    if (count_ == 0) return nullptr;
    holding_ = true;
    return &ring_[head_];
  }

  // Tells how long the file handed out took to read and match, and how many bytes of text it
  // gave; one that waited for the disk turns the hints on, for the files held too.
  void took(std::chrono::nanoseconds elapsed, std::size_t bytes) {
    if (elapsed < kWaited + std::chrono::nanoseconds(bytes)) return;
    if (hintsLeft_ == 0) {
      for (std::size_t i = 1; i < count_; ++i) hint(ring_[(head_ + i) % kFilesAhead]);
    }
    hintsLeft_ = kHintedFiles;
  }

 private:
  // Walks on to the next qualifying file and puts it at the back; false at the end of the walk.
  bool reachNext() {
    while (walker_.next(entry_)) {
      if (entry_.error || entry_.isDir) continue;
      const FileKind kind = kindOf(entry_.path);
      if (!qualifiesAs(kind, docxOnly_)) continue;
      Upcoming& u = ring_[(head_ + count_) % kFilesAhead];
      ++count_;
      u.path = entry_.path;
      u.nameStart = entry_.path.size() - entry_.name.size();
      u.kind = kind;
      u.file.reset();
      u.hinted = false;
      // A FIFO or device that qualifies by its name is counted but never opened.
      if (!fs::leadsToFile(entry_)) return true;
      u.file.emplace();
      if (!u.file->open(entry_.openPath())) {
        u.file.reset();
      } else if (hintsLeft_ > 0) {
        hint(u);
        --hintsLeft_;
      }
      return true;
    }
    return false;
  }

  // Asks the system to fetch what will be read of an opened file, once.
  static void hint(Upcoming& u) {
    if (u.hinted || !u.file) return;
    u.hinted = true;
    u.file->file().willNeed(u.kind == FileKind::kDocx ? kDocxAheadBytes : kMaxPlainTextBytes);
  }

  fs::Walker walker_;
  fs::WalkEntry entry_;
  bool docxOnly_;
  std::array<Upcoming, kFilesAhead> ring_;
  std::size_t head_ = 0;   // the oldest file held
  std::size_t count_ = 0;  // files held, the one handed out included
  bool holding_ = false;   // ring_[head_] has been handed out
  int hintsLeft_ = 0;      // files still to be given hints as they are reached
};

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
    if (!entry.error && !entry.isDir && qualifies(entry.path, docxOnly)) ++total;
  }
  return total;
}

std::string extractText(const std::string& path) {
  if (!fs::isRegularFile(path)) return {};
  const FileKind kind = kindOf(path);
  zip::FileSource file;
  if (kind == FileKind::kOther || !file.open(path)) return {};
  Buffers buffers;
  Matcher nothing({});
  return std::string(textOf(kind, file, buffers, nothing));
}

std::vector<Result> search(const std::string& root, const std::vector<std::string>& keywords,
                           bool docxOnly, console::Output& out) {
  using Clock = std::chrono::steady_clock;
  out.write("\n  正在统计文件数量...\n");
  const std::int64_t total = countFiles(root, docxOnly);
  if (total == 0) {
    out.write("  所选范围内没有可搜索的文件（类型不匹配或目录为空）\n");
    return {};
  }

  std::vector<Result> results;
  results.reserve(64);
  std::int64_t processed = 0;
  auto last = Clock::now();
  const std::size_t snippetKeywordLength = keywords.empty() ? 0 : keywords.front().size();

  Buffers buffers;
  Matcher matcher(keywords);
  FilesAhead files(root, docxOnly);
  while (Upcoming* file = files.next()) {
    const std::size_t limit = std::min<std::size_t>(kMaxHitsPerFile, kMaxResults - results.size());
    matcher.start(limit);
    const auto started = Clock::now();
    const std::string_view text =
        file->file ? textOf(file->kind, *file->file, buffers, matcher) : std::string_view();
    for (const std::size_t position : matcher.finish(text)) {
      results.push_back(Result{std::string(file->name()), file->path,
                               makeSnippet(text, position, snippetKeywordLength)});
    }
    ++processed;
    const auto now = Clock::now();
    files.took(now - started, text.size());
    if (now - last >= kProgressInterval) {
      out.write(console::format("\r  搜索进度: %lld/%lld (%.0f%%)  命中 %lld 处    ",
                                static_cast<long long>(processed), static_cast<long long>(total),
                                static_cast<double>(processed) * 100 / static_cast<double>(total),
                                static_cast<long long>(results.size())));
      last = now;
    }
  }
  out.write(console::format("\r  搜索完成: %lld/%lld (100%%)  命中 %lld 处    \n",
                            static_cast<long long>(processed), static_cast<long long>(total),
                            static_cast<long long>(results.size())));
  return results;
}

}  // namespace ostrevo
