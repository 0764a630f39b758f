#include "search/search.h"

#include <chrono>

#include "fs/file.h"
#include "fs/walk.h"
#include "search/docx.h"
#include "search/matcher.h"
#include "search/plain_text.h"
#include "search/snippet.h"
#include "text/case.h"

namespace ostrevo {
namespace {

constexpr std::string_view kDocxExtension = ".docx";
constexpr auto kProgressInterval = std::chrono::milliseconds(300);

bool isPathSeparator(char c) { return c == '/' || c == '\\'; }

// Reused from file to file so that the hot loop allocates nothing once warmed up.
struct Buffers {
  fs::PrefixReader plain;  // the text of a plain-text file
  std::string document;    // the text of a Word document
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

// The text of the file at path, of the given kind, as a view into buffers; matcher sees plain
// text grow as it is read.
std::string_view extractTextInto(const std::string& path, FileKind kind, Buffers& buffers,
                                 Matcher& matcher) {
  if (kind == FileKind::kPlainText) {
    fs::RandomAccessFile file;
    if (!file.open(path)) return {};
    return readPlainText(file, buffers.plain, matcher);
  }
  if (kind == FileKind::kDocx) {
    buffers.document = readDocx(path);
    return buffers.document;
  }
  return {};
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
    if (!entry.error && !entry.isDir && qualifies(entry.path, docxOnly)) ++total;
  }
  return total;
}

std::string extractText(const std::string& path) {
  if (!fs::isRegularFile(path)) return {};
  Buffers buffers;
  Matcher nothing({});
  return std::string(extractTextInto(path, kindOf(path), buffers, nothing));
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
  fs::Walker walker(root);
  fs::WalkEntry entry;
  while (walker.next(entry)) {
    if (entry.error || entry.isDir) continue;
    const FileKind kind = kindOf(entry.path);
    if (!qualifiesAs(kind, docxOnly)) continue;
    const std::size_t limit = std::min<std::size_t>(kMaxHitsPerFile, kMaxResults - results.size());
    matcher.start(limit);
    // A FIFO or device that qualifies by its name is counted but never opened.
    const std::string_view text = fs::leadsToFile(entry)
                                      ? extractTextInto(entry.openPath(), kind, buffers, matcher)
                                      : std::string_view();
    for (const std::size_t position : matcher.finish(text)) {
      results.push_back(Result{std::string(entry.name), entry.path,
                               makeSnippet(text, position, snippetKeywordLength)});
    }
    ++processed;
    const auto now = Clock::now();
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
