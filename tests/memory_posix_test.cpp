// Reading files where memory runs out, under a real limit on the address space (RLIMIT_AS) set
// in a child process, so that the limit binds nothing else: what was read before stays the
// file's text.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "docx/docx.h"
#include "docx/internal/docx_text.h"
#include "fs/file.h"
#include "match/matcher.h"
#include "posix_test_util.h"
#include "search/plain_text.h"
#include "test_util.h"
#include "zip_test_util.h"

namespace ostrevo {
namespace {

using test::kSanitized;

// Lets the process's address space grow by room bytes more from now on.
bool limitAddressSpace(std::size_t room) {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  if (!(statm >> pages)) return false;
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0) return false;
  limit.rlim_cur = pages * 4096 + room;
  return setrlimit(RLIMIT_AS, &limit) == 0;
}

bool liftLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0) return false;
  limit.rlim_cur = limit.rlim_max;
  return setrlimit(RLIMIT_AS, &limit) == 0;
}

// Each check runs in a child made by running this program afresh for that one test
// ("threadsafe" death tests), not by forking: a forked child would start with the free room the
// tests before left in the heap, which a block could be taken from without more address space,
// so the limit would not bite.
void freshChild() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

// Ends the child: 0 when every check held, else 1 with what failed on standard error.
[[noreturn]] void exitWith(std::string_view failure) {
  if (failure.empty()) std::exit(0);
  std::fprintf(stderr, "%.*s\n", static_cast<int>(failure.size()), failure.data());
  std::exit(1);
}

// A byte of the text the buffer test appends: the same for the same place, whatever the piece.
char textAt(std::size_t i) { return static_cast<char>('a' + (i * 7 + i / 4093) % 26); }

std::string_view checkTextBuffer() {
  constexpr std::size_t kPiece = 65536;
  static char piece[kPiece];
  docx::internal::TextBuffer buffer;
  if (!limitAddressSpace(std::size_t{24} << 20)) return "the limit could not be set";
  // Pieces, and a byte now and then, until the memory runs out.
  for (std::size_t step = 0;; ++step) {
    const std::size_t at = buffer.size();
    if (step % 8 == 7) {
      if (!buffer.push(textAt(at))) break;
      continue;
    }
    for (std::size_t i = 0; i < kPiece; ++i) piece[i] = textAt(at + i);
    if (!buffer.append(std::string_view(piece, kPiece))) break;
    if (buffer.size() > std::size_t{1} << 30) return "memory never ran out";
  }
  const std::string_view text = buffer.view();
  if (!buffer.full()) return "the buffer does not say it is full";
  if (text.size() < std::size_t{4} << 20) return "the buffer gave up early";
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != textAt(i)) return "the text so far was not kept";
  }
  // Nothing more is taken, not even what its room would hold, nor after a cut.
  const std::size_t size = text.size();
  if (buffer.append("x") || buffer.push('x') || buffer.size() != size) return "it took more";
  buffer.cut(size - 10);
  if (buffer.append("x") || buffer.push('x') || buffer.size() != size - 10) {
    return "it took more after a cut";
  }
  // Cleared, it takes text again.
  buffer.clear();
  if (buffer.full() || !buffer.append("again") || buffer.view() != "again") {
    return "a cleared buffer does not take text";
  }
  return "";
}

// Where memory runs out while the text of a Word document is gathered, the buffer keeps the
// text so far and takes nothing more until it is cleared.
TEST(MemoryLimitTest, TextBufferWhoseGrowthFailsKeepsItsTextSoFar) {
  if (kSanitized) GTEST_SKIP() << "the sanitizer's allocator ends the process instead";
  freshChild();
  EXPECT_EXIT(exitWith(checkTextBuffer()), ::testing::ExitedWithCode(0), "");
}

const std::string kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:body>";
const std::string kTail = "</w:body></w:document>";

std::string wordArchive(const std::string& body) {
  test::ZipEntrySpec spec;
  spec.name = "word/document.xml";
  spec.data = kHead + body + kTail;
  return test::makeZip({spec});
}

std::string_view checkDocxReader() {
  // About 28 MiB of XML and 12 MiB of text, in paragraphs of one text element each.
  std::string body;
  std::string want;
  for (int i = 0; body.size() < std::size_t{28} << 20; ++i) {
    const std::string line = "paragraph " + std::to_string(i);
    body += "<w:p><w:r><w:t>" + line + "</w:t></w:r></w:p>";
    want += line + "\n";
  }
  const std::string big = wordArchive(body);
  body = std::string();
  const std::string small = wordArchive("<w:p><w:r><w:t>small</w:t></w:r></w:p>");
  docx::DocxReader reader;
  if (reader.read(zip::MemorySource(small)) != "small\n") return "the small document before";

  if (!limitAddressSpace(std::size_t{8} << 20)) return "the limit could not be set";
  const std::string_view cut = reader.read(zip::MemorySource(big));
  // The text of every paragraph before the one that could not be held; or with its text
  // but not the line feed after it.
  if (cut.size() < std::size_t{1} << 20) return "too little text was held";
  if (cut.size() >= want.size()) return "memory never ran out";
  if (want.compare(0, cut.size(), cut) != 0) return "the text so far is not the text's start";
  if (cut.back() != '\n' && want[cut.size()] != '\n') return "the text ends inside a paragraph";
  if (reader.read(zip::MemorySource(small)) != "small\n") return "the small document after";

  if (!liftLimit()) return "the limit could not be lifted";
  if (reader.read(zip::MemorySource(big)) != want) return "the whole text once memory allows";
  return "";
}

// A docx::DocxReader that runs out of memory gives the text gathered so far and reads the next
// document as a new reader would.
TEST(MemoryLimitTest, ReaderThatRunsOutOfMemoryGivesTheTextSoFar) {
  if (kSanitized) GTEST_SKIP() << "the sanitizer's allocator ends the process instead";
  freshChild();
  EXPECT_EXIT(exitWith(checkDocxReader()), ::testing::ExitedWithCode(0), "");
}

std::string_view checkPlainText() {
  test::TempDir t;
  std::string want;
  for (int i = 0; want.size() < kMaxPlainTextBytes; ++i) want += "line " + std::to_string(i) + "\n";
  want.resize(kMaxPlainTextBytes);
  t.write("a.txt", want);
  fs::RandomAccessFile file;
  if (!file.open(t.at("a.txt"))) return "the file could not be opened";
  fs::PrefixReader reader;
  match::Matcher matcher({"line 9"});

  if (!limitAddressSpace(std::size_t{3} << 19)) return "the limit could not be set";
  matcher.start(5);
  const std::string_view cut = readPlainText(file, reader, matcher);
  if (cut.size() < kPlainTextPieceBytes) return "too little text was held";
  if (cut.size() >= want.size()) return "memory never ran out";
  if (want.compare(0, cut.size(), cut) != 0) return "the text so far is not the file's start";
  if (matcher.finish(cut).size() != 5) return "the hits in the text so far";

  if (!liftLimit()) return "the limit could not be lifted";
  matcher.start(5);
  if (readPlainText(file, reader, matcher) != want) return "the whole text once memory allows";
  return "";
}

// A plain-text file whose next piece cannot be held ends there: its text is what was read.
TEST(MemoryLimitTest, PlainTextThatCannotBeHeldEndsWhereMemoryRanOut) {
  if (kSanitized) GTEST_SKIP() << "the sanitizer's allocator ends the process instead";
  freshChild();
  EXPECT_EXIT(exitWith(checkPlainText()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace ostrevo
