#include "dialog/dialog.h"

#include <algorithm>
#include <new>

#include "dialog/progress_lines.h"
#include "fs/file.h"
#include "search/search.h"
#include "text/case.h"
#include "text/space.h"

namespace ostrevo {
namespace {

constexpr std::size_t kMaxShown = 200;
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

constexpr std::string_view kBanner =
    "\n============================================================\n"
    "   本地文件搜索工具（对话式）· Ostrevo\n"
    "   按关键字搜索电脑里 txt / Word(.docx) 等文件内容\n"
    "   数据只在本机处理，不联网上传\n"
    "============================================================\n";
constexpr std::string_view kAskPath = "① 搜索路径（回车=当前目录，也可填 C:\\ 或 D:\\work）: ";
constexpr std::string_view kBadPath = "   路径无效，请重新输入: ";
constexpr std::string_view kAskKeywords = "② 关键字（多个可用空格或逗号分隔，命中任一即可）: ";
constexpr std::string_view kNoKeywords = "   关键字不能为空，请重新输入: ";
constexpr std::string_view kAskTypes = "③ 文件类型 [1]文本+Word [2]仅Word [回车默认1]: ";
constexpr std::string_view kStarting = "\n  开始搜索（按 Ctrl+C 可随时停止）...\n";
constexpr std::string_view kNotFound = "\n  未找到包含该关键字的文件\n";
constexpr std::string_view kNoMemory = "\n  内存不足，本次搜索无法完成\n";
constexpr std::string_view kAskAgain = "\n继续搜索？(y=继续 / 其他=退出): ";
constexpr std::string_view kFarewell = "\n  再见！感谢使用 Ostrevo。\n";
constexpr std::string_view kPressEnter = "  按回车关闭窗口...";

// One trimmed answer; false once the input has ended (the answer is then empty).
bool readAnswer(console::LineReader& in, std::string& answer) {
  std::string line;
  const bool more = in.readLine(line);
  answer = std::string(text::trimSpace(line));
  return more;
}

// The folder an answer names: the answer itself, or the current directory when it is empty
// (an empty path, which names nothing, when that cannot be determined).
std::string folderOf(const std::string& answer) {
  if (!answer.empty()) return answer;
  return fs::currentDirectory().value_or(std::string());
}

bool isSeparatorByte(char c) {
  return c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Length of the keyword separator at s[i], 0 when there is none.
std::size_t separatorAt(std::string_view s, std::size_t i) {
  if (isSeparatorByte(s[i])) return 1;
  if (s.substr(i, 3) == "\xEF\xBC\x8C") return 3;  // U+FF0C FULLWIDTH COMMA
  return 0;
}

void printResults(const std::vector<Result>& results, console::Output& out) {
  if (results.empty()) {
    out.write(kNotFound);
    return;
  }
  const long long count = static_cast<long long>(results.size());
  out.write(console::format("\n  ── 命中结果 %lld 处 ──\n", count));
  const std::size_t shown = std::min(results.size(), kMaxShown);
  for (std::size_t i = 0; i < shown; ++i) {
    const Result& r = results[i];
    std::string entry = console::format("  [%lld] ", static_cast<long long>(i) + 1);
    entry += safeForTerminal(r.Name);
    entry += "\n      位置: ";
    entry += safeForTerminal(r.Path);
    entry += "\n      内容: ";
    entry += safeForTerminal(r.Snippet);
    entry += "\n";
    out.write(entry);
  }
  if (results.size() > kMaxShown) {
    out.write(console::format("  …仅显示前 %lld 条，共 %lld 条\n",
                              static_cast<long long>(kMaxShown), count));
  }
}

// The questions of a cycle, the search and its hits. Returns false when the input ended before
// a search could be asked for.
bool askAndSearch(console::LineReader& in, console::Output& out) {
  std::string answer;
  out.write(kAskPath);
  bool more = readAnswer(in, answer);
  std::string root = folderOf(answer);
  while (!fs::isDirectory(root)) {
    if (!more) return false;  // asking again could never be answered
    out.write(kBadPath);
    more = readAnswer(in, answer);
    root = folderOf(answer);
  }

  out.write(kAskKeywords);
  more = readAnswer(in, answer);
  while (answer.empty()) {
    if (!more) return false;
    out.write(kNoKeywords);
    more = readAnswer(in, answer);
  }
  const std::vector<std::string> keywords = splitKeywords(answer);

  out.write(kAskTypes);
  readAnswer(in, answer);
  const bool docxOnly = answer == "2";

  out.write(kStarting);
  ProgressLines progress(out);
  const std::vector<Result> results = search(root, keywords, docxOnly, progress);
  printResults(results, out);
  return true;
}

// One question cycle. Returns false when the dialog is to end.
bool runCycle(console::LineReader& in, console::Output& out) {
  try {
    if (!askAndSearch(in, out)) return false;
  } catch (const std::bad_alloc&) {
    // Memory ran out for what the search as a whole needs (the keyword list, the results and
    // their snippets; a file whose text cannot be held costs only that file its text). The
    // cycle ends with a line that says so, and the user may search again.
    out.write(kNoMemory);
  }
  std::string answer;
  out.write(kAskAgain);
  readAnswer(in, answer);
  return text::toLower(answer) == "y";
}

}  // namespace

std::vector<std::string> splitKeywords(std::string_view answer) {
  std::vector<std::string> keywords;
  std::size_t pieceStart = 0;
  std::size_t i = 0;
  auto takePiece = [&](std::size_t pieceEnd) {
    const std::string_view piece =
        text::trimSpace(answer.substr(pieceStart, pieceEnd - pieceStart));
    if (!piece.empty()) keywords.push_back(text::toLower(piece));
  };
  while (i < answer.size()) {
    const std::size_t sep = separatorAt(answer, i);
    if (sep == 0) {
      ++i;
      continue;
    }
    takePiece(i);
    i += sep;
    pieceStart = i;
  }
  takePiece(answer.size());
  return keywords;
}

std::string safeForTerminal(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if ((c < 0x20 && c != '\t') || c == 0x7F) {
      out += kReplacement;
    } else if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(s[i + 1]) <= 0x9F) {
      out += kReplacement;  // a C1 control, U+0080-U+009F
      ++i;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

int runDialog(console::LineReader& in, console::Output& out) {
  out.write(kBanner);
  while (runCycle(in, out)) {
  }
  out.write(kFarewell);
  out.write(kPressEnter);
  std::string line;
  in.readLine(line);
  return 0;
}

}  // namespace ostrevo
