/*
 * Runs the search pass over temporary folders and checks which files qualify and are counted,
 * which hits come back, in what order and with what snippets, and what is printed. Most tests go
 * through run, which searches on one thread and again on eight and requires the same results, so
 * what they expect holds for both. Each folder is filled before the search starts and belongs to
 * its test alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fs/path.h"
#include "search/search.h"
#include "search_test_util.h"
#include "test_util.h"

namespace ostrevo {
namespace {

// The UTF-8 bytes of the ellipsis U+2026, which marks an end where a snippet was cut out of a
// longer text.
const std::string kEll = "\xE2\x80\xA6";
std::vector<std::string> names(const std::vector<Result>& results) {
  std::vector<std::string> v;
  v.reserve(results.size());
  for (const Result& r : results) v.push_back(r.Name);
  return v;
}

// Both separators end a folder's name on every platform, so the dot in "a/b.c\\d" belongs to a
// folder and gives no extension.
TEST(SearchTest, ExtensionIsTheLowerCasedSuffixAfterTheLastDot) {
  struct Case {
    const char* path;
    const char* ext;
  } cases[] = {
      {"D:\\a\\Report.TXT", ".txt"},
      {"D:\\rel1.2\\README", ""},
      {"x.tar.gz", ".gz"},
      {".txt", ".txt"},
      {"a/b.c/d", ""},
      {"a/b.c\\d", ""},
      {"x.\xC4\xB0NI", ".ini"},  // U+0130 lower-cases to a plain i
      {"noext", ""},
      {"trailing.", "."},
  };
  for (const Case& c : cases) EXPECT_EQ(extensionOf(c.path), c.ext) << c.path;
}

// Only the last suffix decides: "archive.tar.gz" is judged by ".gz" and "notes.txt.bak" by ".bak".
TEST(SearchTest, WhichFilesQualify) {
  struct Case {
    const char* path;
    bool mixed, docxOnly;
  } cases[] = {
      {"/d/REPORT.TXT", true, false},
      {"/d/notes.Md", true, false},
      {"/d/Plan.DOCX", true, true},
      {"/d/archive.tar.gz", false, false},
      {"/d/notes.txt.bak", false, false},
      {"/d/README", false, false},
      {"/d/x.h", true, false},
      {"/d/x.hpp", false, false},
      {"/d/x.doc", false, false},
      {"/d/x.yaml", true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qualifies(c.path, false), c.mixed) << c.path;
    EXPECT_EQ(qualifies(c.path, true), c.docxOnly) << c.path;
  }
  // The set holds the plain-text types alone; .docx qualifies in both modes without being in it.
  EXPECT_EQ(textExtensions().size(), 25u);
  EXPECT_EQ(textExtensions().count(".docx"), 0u);
}

TEST(SearchTest, CountsFilesNotDirectories) {
  test::TempDir t;
  t.write("a.txt", "");
  t.write("sub/b.LOG", "");
  t.write("c.docx", "");
  t.write("d.png", "");
  // A folder whose name ends like a text file's must not raise the count.
  t.mkdir("old.txt");
  // a.txt, b.LOG and c.docx.
  EXPECT_EQ(countFiles(t.path(), false), 3);
  EXPECT_EQ(countFiles(t.path(), true), 1);
  // A link to a folder is an entry that is not a directory.
  if (!test::makeLink(t.at("sub"), t.at("linked.txt"), true)) {
    GTEST_SKIP() << "cannot make symbolic links here; the end-to-end tests make them on the host";
  }
  // The link's own name ends in .txt, so the mixed count goes from 3 to 4 and the .docx count
  // stays at 1.
  EXPECT_EQ(countFiles(t.path(), false), 4);
  EXPECT_EQ(countFiles(t.path(), true), 1);
}

TEST(SearchTest, AtMostFiveHitsPerFileInOffsetOrder) {
  test::TempDir t;
  t.write("seven.txt", "k1 k2 k3 k4 k5 k6 k7");
  const auto results = run(t.path(), {"k"});
  ASSERT_EQ(results.size(), 5u);
  EXPECT_EQ(results[0].Snippet, "k1 k2 k3 k4 k5 k6 k7");
  EXPECT_EQ(results[0].Name, "seven.txt");
  EXPECT_EQ(results[0].Path, fs::joinPath(t.path(), "seven.txt"));
}

TEST(SearchTest, HitsOverlapAndEachOffsetCountsOnce) {
  test::TempDir t;
  t.write("a.txt", "aaaa");
  // "aa" starts at offsets 0, 1 and 2. In the next search "a" also hits at 3, and the longer
  // keywords add no offsets of their own, so there are 4 hits, still under the cap of five.
  EXPECT_EQ(run(t.path(), {"aa"}).size(), 3u);
  EXPECT_EQ(run(t.path(), {"aa", "a", "aaa"}).size(), 4u);
}

TEST(SearchTest, SnippetIsMeasuredWithTheFirstKeyword) {
  test::TempDir t;
  const std::string pad(100, '-');
  const std::string text = pad + "alpha beta" + pad;
  t.write("a.txt", text);
  // "beta" leads the list, so its 4 bytes size both windows: 60 + 4 + 60 = 124, where the length
  // of "alpha" would give 125. The hits still come by offset, "alpha" first.
  const auto results = run(t.path(), {"beta", "alpha"});
  ASSERT_EQ(results.size(), 2u);
  // alpha at 100 and beta at 106, both windows with the length of "beta".
  EXPECT_EQ(results[0].Snippet, kEll + text.substr(40, 124) + kEll);
  EXPECT_EQ(results[1].Snippet, kEll + text.substr(46, 124) + kEll);
}

TEST(SearchTest, MatchingIgnoresCaseButSnippetsKeepIt) {
  test::TempDir t;
  t.write("log.txt", "Error\nerror\nERROR\n\xC3\x89T\xC3\x89 \xD0\x9F\xD1\x80\xD0\xB8");
  const auto results = run(t.path(), {"error"});
  ASSERT_EQ(results.size(), 3u);
  // The whole text fits in the window, so there is no ellipsis; only the line breaks change, to
  // spaces.
  EXPECT_EQ(results[2].Snippet, "Error error ERROR \xC3\x89T\xC3\x89 \xD0\x9F\xD1\x80\xD0\xB8");
  EXPECT_EQ(run(t.path(), {"\xC3\xA9t\xC3\xA9"}).size(), 1u);  // "été" finds "ÉTÉ"
  EXPECT_EQ(run(t.path(), {"\xD0\xBF\xD1\x80\xD0\xB8"}).size(), 1u);
}

TEST(SearchTest, OnlyTheFirstTwoMegabytesOfPlainTextAreSearched) {
  test::TempDir t;
  std::string big(3 << 20, 'x');
  big.replace(big.size() - 100, 6, "needle");
  t.write("big.txt", big);
  // The earlier needle, 100 bytes before the end of the 3 MiB, stays in place, so a single result
  // for edge.txt also shows that reading stopped at 2 MiB.
  big.replace((2 << 20) - 6, 6, "needle");  // ends on the last byte that counts
  t.write("edge.txt", big);
  const auto results = run(t.path(), {"needle"});
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].Name, "edge.txt");
  // No ellipsis follows the hit: the text searched ends there, though the file goes on.
  EXPECT_EQ(results[0].Snippet, kEll + std::string(60, 'x') + "needle");
}

TEST(SearchTest, ResultsStopAtFiveHundredButEveryFileIsCounted) {
  test::TempDir t;
  for (int i = 0; i < 120; ++i)
    t.write("f" + std::to_string(1000 + i) + ".txt", "hit hit hit hit hit");
  std::string output;
  const auto results = run(t.path(), {"hit"}, false, &output);
  EXPECT_EQ(results.size(), 500u);
  // Five hits a file reach 500 at the hundredth file, f1099. Numbers of four digits keep the order
  // of the names the same as that of the numbers.
  EXPECT_EQ(results.back().Name, "f1099.txt");
  EXPECT_NE(output.find("\r  搜索完成: 120/120 (100%)  命中 500 处    \n"), std::string::npos)
      << output;
}

TEST(SearchTest, MessagesAroundTheSearch) {
  test::TempDir t;
  t.write("a.txt", "one hit");
  t.write("b.png", "hit");
  std::string output;
  EXPECT_EQ(run(t.path(), {"hit"}, false, &output).size(), 1u);
  EXPECT_EQ(output, kCounting + "\r  搜索完成: 1/1 (100%)  命中 1 处    \n");

  // With .docx files only, neither file qualifies, so a message takes the place of the finishing
  // line.
  EXPECT_TRUE(run(t.path(), {"hit"}, true, &output).empty());
  EXPECT_EQ(output, kCounting + "  所选范围内没有可搜索的文件（类型不匹配或目录为空）\n");
}

TEST(SearchTest, NoKeywordsReadsEverythingAndFindsNothing) {
  test::TempDir t;
  t.write("a.txt", "anything");
  t.write("b.md", "");
  std::string output;
  EXPECT_TRUE(run(t.path(), {}, false, &output).empty());
  EXPECT_EQ(output, kCounting + "\r  搜索完成: 2/2 (100%)  命中 0 处    \n");
}

TEST(SearchTest, ResultsFollowTheWalk) {
  test::TempDir t;
  t.write("b.txt", "x");
  t.write("A.txt", "x");
  t.write("a/inner.txt", "x");
  // Names are ordered by their bytes, so "A.txt" comes before the folder "a", whose file takes the
  // folder's place ahead of "b.txt". Ignoring case, "a" would come before "A.txt".
  EXPECT_EQ(names(run(t.path(), {"x"})), (std::vector<std::string>{"A.txt", "inner.txt", "b.txt"}));
}

// The search opens files some way ahead of the one it reads; what it finds, and in which
// order, must be what reading each file alone, in the walk's order, gives.
TEST(SearchTest, FilesOpenedAheadGiveTheWalksResults) {
  test::TempDir t;
  std::ifstream in(std::string(OSTREVO_SOURCE_DIR) + "/tests/fixtures/docx/lists.docx",
                   std::ios::binary);
  const std::string document((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  ASSERT_FALSE(document.empty());
  std::vector<std::string> expected;
  for (int d = 0; d < 3; ++d) {
    for (int f = 0; f < 20; ++f) {
      const std::string name = "f" + std::to_string(10 + f) + ".txt";
      const std::string rel = "d" + std::to_string(d) + "/" + name;
      // This leaves 7 of the 20 files in a folder without a hit and 13 with one.
      if (f % 3 == 0) {
        t.write(rel, "nothing here");
      } else {
        t.write(rel, "room " + rel);
        expected.push_back(rel);
      }
      // It holds the word but does not qualify, so it must appear neither in the results nor in
      // the total.
      if (f == 7) t.write("d" + std::to_string(d) + "/f17.png", "room");
    }
    if (d == 1) {
      // The file sorts right after f15.txt, as '.' is below 'a'. Before it come the 13 hits of d0
      // and, in d1, those of f11, f12, f14 and f15, hence index 17.
      t.write("d1/f15a.docx", document);
      // The first hit in the document's text: "Book the meeting room".
      expected.insert(expected.begin() + 10 + 7, "d1/f15a.docx");
    }
    // Not being a zip, it gives no hit although its bytes hold the word, yet it is counted: 60
    // text files and two .docx files make the 62 below.
    if (d == 2) t.write("d2/f11a.docx", "not a zip room");
  }
  std::string output;
  const auto results = run(t.path(), {"room"}, false, &output);
  std::vector<std::string> found;
  for (const Result& r : results) {
    std::string rel = r.Path.substr(t.path().size() + 1);
    std::replace(rel.begin(), rel.end(), '\\', '/');
    // A file with several hits gives several results in a row, which count here as one entry.
    if (found.empty() || found.back() != rel) found.push_back(rel);
    if (rel.find(".txt") != std::string::npos) {
      EXPECT_EQ(r.Snippet, "room " + rel);
    }
  }
  EXPECT_EQ(found, expected);
  EXPECT_NE(output.find("\r  搜索完成: 62/62 (100%)"), std::string::npos) << output;
}

TEST(SearchTest, SnippetShowsTheHitWhenLowerCasingChangesLengths) {
  test::TempDir t;
  const std::string dotI = "\xC4\xB0";  // İ, two bytes, lower-cases to one
  const std::string barA = "\xC8\xBA";  // Ⱥ, two bytes, lower-cases to three
  // The needle starts at byte 80 here but at 40 once lower-cased. The window must be cut with the
  // offset in the original text: 80 - 60 = 20, which leaves 30 of the 40 two-byte letters.
  const std::string shrink = std::string() + [&] {
    std::string s;
    for (int i = 0; i < 40; ++i) s += dotI;
    return s;
  }() + "needle" + std::string(70, '.');
  std::string grow;
  // The other way round: 80 bytes grow to 120 when lower-cased, and the window must still start at
  // byte 20.
  for (int i = 0; i < 40; ++i) grow += barA;
  grow += "needle" + std::string(70, '.');
  const std::string junk = std::string(40, '\xFF') + "needle" + std::string(70, '.');
  t.write("1.txt", shrink);
  t.write("2.txt", grow);
  t.write("3.txt", junk);
  const auto results = run(t.path(), {"needle"});
  ASSERT_EQ(results.size(), 3u);
  std::string tail = "needle" + std::string(60, '.') + kEll;
  std::string dots;
  for (int i = 0; i < 30; ++i) dots += dotI;
  EXPECT_EQ(results[0].Snippet, kEll + dots + tail);
  std::string as;
  for (int i = 0; i < 30; ++i) as += barA;
  EXPECT_EQ(results[1].Snippet, kEll + as + tail);
  // The needle is only 40 bytes in, so the window starts at 0 with no leading ellipsis, and the
  // invalid bytes come through as they are.
  EXPECT_EQ(results[2].Snippet, std::string(40, '\xFF') + tail);
}

}  // namespace
}  // namespace ostrevo
