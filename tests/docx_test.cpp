#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "docx/docx.h"
#include "docx/internal/docx_text.h"
#include "docx/internal/text_memory.h"
#include "docx_reference.h"
#include "search/search.h"
#include "search_test_util.h"
#include "test_util.h"
#include "zip_test_util.h"

namespace ostrevo::docx {
namespace {

std::string slurp(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// Documents written by real office software give exactly the text worked out for each by a
// separate script.
TEST(DocxTest, DocumentsFromRealOfficeSoftware) {
  const std::filesystem::path dir =
      std::filesystem::path(OSTREVO_SOURCE_DIR) / "tests/fixtures/docx";
  int seen = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (e.path().extension() != ".docx") continue;
    ++seen;
    const std::string want = slurp(e.path().string() + ".txt");
    EXPECT_EQ(readDocx(e.path().string()), want) << e.path();
    EXPECT_EQ(extractText(e.path().string()), want) << e.path();
  }
  EXPECT_GT(seen, 0) << "no fixtures in " << dir;
}

const std::string kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:body>";
const std::string kTail = "</w:body></w:document>";

// The text of an archive of these entries, read from memory.
std::string textOf(const std::vector<test::ZipEntrySpec>& entries) {
  const std::string bytes = test::makeZip(entries);
  return readDocx(zip::MemorySource(bytes));
}

test::ZipEntrySpec part(std::string name, std::string data, std::uint16_t method = 8) {
  test::ZipEntrySpec spec;
  spec.name = std::move(name);
  spec.data = std::move(data);
  spec.method = method;
  return spec;
}

test::ZipEntrySpec mainPart(std::string xml) { return part("word/document.xml", std::move(xml)); }

TEST(DocxTest, TextOfTheMainPart) {
  struct Case {
    const char* name;
    std::string body;
    std::string text;
  } cases[] = {
      {"two paragraphs",
       "<w:p><w:r><w:t>Hello</w:t></w:r></w:p><w:p><w:r><w:t>World</w:t></w:r></w:p>",
       "Hello\nWorld\n"},
      {"runs joined", "<w:p><w:r><w:t>Hel</w:t></w:r><w:r><w:t>lo</w:t></w:r></w:p>", "Hello\n"},
      {"a blank kept", "<w:p><w:r><w:t xml:space=\"preserve\"> </w:t></w:r></w:p>", " \n"},
      {"tabs, breaks and deleted text add nothing",
       "<w:p><w:r><w:t>a</w:t><w:tab/><w:br/><w:delText>x</w:delText><w:instrText>y</w:instrText>"
       "<w:t>b</w:t></w:r></w:p>",
       "ab\n"},
      {"references and CDATA",
       "<w:p><w:r><w:t>&lt;a&amp;b&gt; &#x4E2D;<![CDATA[<c>]]></w:t></w:r></w:p>",
       "<a&b> \xE4\xB8\xAD<c>\n"},
      {"a paragraph inside a paragraph",
       "<w:p><w:r><w:t>out</w:t><w:pict><w:p><w:r><w:t>in</w:t></w:r></w:p></w:pict></w:r></w:p>",
       "out\nin\n\n"},
      {"a child element's text is left out", "<w:p><w:t>a<x>hidden</x>b</w:t></w:p>", "ab\n"},
      {"any prefix, or none", "<a:p><t>x</t></a:p><p><w:t>y</w:t></p>", "x\ny\n"},
      {"an empty body", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(textOf({mainPart(kHead + c.body + kTail)}), c.text) << c.name;
  }
}

TEST(DocxTest, OnlyTheFirstExactlyNamedMainPartCounts) {
  const std::string a = kHead + "<w:p><w:t>first</w:t></w:p>" + kTail;
  const std::string b = kHead + "<w:p><w:t>second</w:t></w:p>" + kTail;
  EXPECT_EQ(textOf({part("Word/Document.xml", a)}), "");
  EXPECT_EQ(textOf({part("word/styles.xml", b), mainPart(a), mainPart(b)}), "first\n");
  EXPECT_EQ(textOf({part("word/document.xml", a, 0)}), "first\n");  // stored
  EXPECT_EQ(textOf({part("word/document.xml", a, 12)}), "");        // an unknown method
}

TEST(DocxTest, TextGatheredBeforeAFaultIsKept) {
  const std::string doc =
      kHead + "<w:p><w:t>one</w:t></w:p><w:p><w:t>two</w:t></w:p><w:p><w:t>three</w:t></w:p>" +
      kTail;
  // XML that breaks off inside the second text element keeps the first paragraph.
  const std::string cut = doc.substr(0, doc.find("two") + 2);
  EXPECT_EQ(textOf({mainPart(cut)}), "one\n");
  // Malformed XML ends the reading where it stands.
  std::string bad = doc;
  bad.replace(bad.find("<w:p><w:t>three"), 5, "<w:p <");
  EXPECT_EQ(textOf({mainPart(bad)}), "one\ntwo\n");
  // A checksum mismatch shows only once all data has been read.
  test::ZipEntrySpec wrongCrc = mainPart(doc);
  wrongCrc.crc = test::crc32Of(doc) ^ 1;
  EXPECT_EQ(textOf({wrongCrc}), "one\ntwo\nthree\n");
  // Deflate data cut short gives what inflated before the cut.
  test::ZipEntrySpec damaged = mainPart(doc);
  damaged.compressed = test::deflateRaw(doc.substr(0, doc.find("three")), /*finish=*/false);
  EXPECT_EQ(textOf({damaged}), "one\ntwo\n");
}

TEST(DocxTest, OnlyTheFirst32MiBOfTheMainPartAreRead) {
  // 40 MiB in one text run: the run never ends within the limit, so nothing of it counts...
  const std::string filler(40 << 20, 'x');
  EXPECT_EQ(textOf({mainPart(kHead + "<w:p><w:t>" + filler + "</w:t></w:p>" + kTail)}), "");
  // ...while paragraphs that end within it do.
  std::string body;
  const std::string para = "<w:p><w:t>" + std::string(1000, 'y') + "</w:t></w:p>";
  while (body.size() < (40u << 20)) body += para;
  const std::string text = textOf({mainPart(kHead + body + kTail)});
  const std::size_t paragraphs = ((32u << 20) - kHead.size()) / para.size();
  EXPECT_EQ(text.size(), paragraphs * 1001);
}

// Text runs of every length from 0 to 300 bytes, each after all the text before it, so that
// each is copied to every offset of the text: the copy and the line feeds keep every byte.
TEST(DocxTest, TextRunsOfEveryLength) {
  std::string body;
  std::string want;
  for (std::size_t n = 0; n <= 300; ++n) {
    std::string run;
    for (std::size_t i = 0; i < n; ++i) run += static_cast<char>('a' + (n + i) % 26);
    body += "<w:p><w:r><w:t>" + run + "</w:t></w:r><w:r><w:t>" + run.substr(n / 2) +
            "</w:t></w:r></w:p>";
    want += run + run.substr(n / 2) + "\n";
  }
  EXPECT_EQ(textOf({mainPart(kHead + body + kTail)}), want);
}

// The central directory may claim a smaller main part than its data holds: the reading stops
// there, with the text gathered from the XML before it.
TEST(DocxTest, ADeclaredSizeSmallerThanTheDataCutsTheText) {
  std::string body;
  for (int i = 0; i < 2000; ++i)
    body += "<w:p><w:t>paragraph " + std::to_string(i) + "</w:t></w:p>";
  const std::string doc = kHead + body + kTail;
  const std::size_t cut = doc.find("<w:p><w:t>paragraph 1000<");
  test::ZipEntrySpec lying = mainPart(doc);
  lying.dataDescriptor = true;  // so that the local header has no size to disagree
  lying.uncompressedSize = cut;
  std::string want;
  for (int i = 0; i < 1000; ++i) want += "paragraph " + std::to_string(i) + "\n";
  EXPECT_EQ(textOf({lying}), want);
  DocxReader reader;
  EXPECT_EQ(reader.read(zip::MemorySource(test::makeZip({mainPart(kHead + kTail)}))), "");
  EXPECT_EQ(reader.read(zip::MemorySource(test::makeZip({lying}))), want);
}

// The central directory may claim a larger main part than its data holds, as large as a main
// part may be or larger: the text is the same as the honest archive's (the size checked at
// the end of the data fails, after all of it has been read).
TEST(DocxTest, ADeclaredSizeLargerThanTheDataGivesTheSameText) {
  std::string body;
  std::string want;
  for (int i = 0; i < 2000; ++i) {
    body += "<w:p><w:t>paragraph " + std::to_string(i) + "</w:t></w:p>";
    want += "paragraph " + std::to_string(i) + "\n";
  }
  const test::ZipEntrySpec honest = mainPart(kHead + body + kTail);
  ASSERT_EQ(textOf({honest}), want);
  DocxReader reader;
  for (const std::uint64_t declared :
       {std::uint64_t{33} * 1000 * 1000, std::uint64_t{0xFFFFFFFE}}) {
    test::ZipEntrySpec lying = honest;
    lying.dataDescriptor = true;  // so that the local header has no size to disagree
    lying.uncompressedSize = declared;
    EXPECT_EQ(textOf({lying}), want) << declared;
    EXPECT_EQ(reader.read(zip::MemorySource(test::makeZip({lying}))), want) << declared;
    EXPECT_EQ(reader.read(zip::MemorySource(test::makeZip({honest}))), want) << declared;
  }
}

// The search reads document after document with one DocxReader: each gives the text that
// readDocx gives it alone, whatever the document before it was or how its reading ended.
TEST(DocxTest, OneReaderKeepsNothingFromTheDocumentBefore) {
  std::string longBody;
  for (int i = 0; i < 20000; ++i)
    longBody += "<w:p><w:t>paragraph " + std::to_string(i) + "</w:t></w:p>";
  const std::string longDoc = kHead + longBody + kTail;
  const std::string shortDoc = kHead + "<w:p><w:t>short</w:t></w:p>" + kTail;
  test::ZipEntrySpec damaged = mainPart(longDoc);
  damaged.compressed =
      test::deflateRaw(longDoc.substr(0, longDoc.size() / 2), false) + "\x07" + longDoc;
  test::ZipEntrySpec wrongCrc = mainPart(shortDoc);
  wrongCrc.crc = test::crc32Of(shortDoc) ^ 1;
  const std::string cutInText = longDoc.substr(0, longDoc.find("paragraph 999") + 5);
  std::string badXml = longDoc;
  badXml.replace(badXml.find("<w:p><w:t>paragraph 500<"), 5, "<w:p <");

  struct Case {
    const char* label;
    std::string archive;
  } cases[] = {
      {"long", test::makeZip({mainPart(longDoc)})},
      {"short after long", test::makeZip({mainPart(shortDoc)})},
      {"damaged Deflate data", test::makeZip({damaged})},
      {"short after damage", test::makeZip({mainPart(shortDoc)})},
      {"cut inside a text element", test::makeZip({mainPart(cutInText)})},
      {"short after a cut", test::makeZip({mainPart(shortDoc)})},
      {"malformed XML", test::makeZip({mainPart(badXml)})},
      {"checksum mismatch", test::makeZip({wrongCrc})},
      {"no main part", test::makeZip({part("word/styles.xml", shortDoc)})},
      {"no archive", "Hello World\n"},
      {"stored", test::makeZip({part("word/document.xml", shortDoc, 0)})},
      {"long again", test::makeZip({mainPart(longDoc)})},
  };
  DocxReader reader;
  for (const Case& c : cases) {
    const std::string alone = readDocx(zip::MemorySource(c.archive));
    EXPECT_EQ(reader.read(zip::MemorySource(c.archive)), alone) << c.label;
  }
  // Documents ever larger, read by a new reader: its memory grows from one to the next.
  DocxReader growing;
  std::string body;
  for (int i = 0; i < 60000; i = i * 2 + 1) {
    while (body.size() < static_cast<std::size_t>(i) * 30)
      body += "<w:p><w:t>line " + std::to_string(body.size()) + "</w:t></w:p>";
    const std::string archive = test::makeZip({mainPart(kHead + body + kTail)});
    EXPECT_EQ(growing.read(zip::MemorySource(archive)), readDocx(zip::MemorySource(archive))) << i;
  }
  test::TempDir t;
  zip::FileSource missing;
  EXPECT_FALSE(missing.open(t.at("missing.docx")));
  EXPECT_EQ(reader.read(missing), "");
}

// The text buffer moves its text to a larger block whenever it runs out of room, from the heap
// to whole huge pages and from those to larger ones, whether it grows by a byte, by a piece or
// by a reservation: nothing written is lost, and a cleared buffer starts empty.
TEST(DocxTest, TextBufferKeepsItsTextAsItGrows) {
  internal::TextBuffer buffer;
  std::string want;
  std::mt19937 rng(7);
  std::size_t step = 0;
  while (want.size() < 5 * internal::text_memory::kLargeBlock) {
    switch (step++ % 3) {
      case 0: {
        const std::string piece(rng() % 5000, static_cast<char>('a' + step % 26));
        buffer.append(piece);
        want += piece;
        break;
      }
      case 1:
        buffer.push(static_cast<char>('A' + step % 26));
        want += static_cast<char>('A' + step % 26);
        break;
      default:
        if (step % 100 == 2) buffer.reserve(want.size() + internal::text_memory::kLargeBlock / 3);
        break;
    }
    ASSERT_EQ(buffer.view().size(), want.size());
    if (step % 64 == 0 && buffer.view() != want) FAIL() << "after " << want.size() << " bytes";
  }
  EXPECT_EQ(buffer.view(), want);
  buffer.clear();
  buffer.append("again");
  EXPECT_EQ(buffer.view(), "again");
}

// Random Word-like documents, most of them then damaged at one byte, stored and deflated: the
// text one DocxReader gives document after document, as the search reads them (the reader's
// state machine made for the Word path's gatherer, fed as the data inflates, and what it learnt
// of runs of tags in the documents before) is the one the plain definition gives
// (xml::Reader, the whole part at once, and a stack of names). Paragraphs and text elements
// nest in each other and in themselves, text holds references, CDATA sections, line ends and
// non-ASCII, and tags and runs of tags repeat, byte for byte or not, in other places and in
// other documents, so that the fast paths for whole tags and known runs are taken.
TEST(DocxTest, RandomDocumentsGiveTheReferenceText) {
  std::mt19937 rng(41);
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  const std::string_view names[] = {"w:p", "w:t",   "w:r",    "p",    "t",  "w:rPr",
                                    "a:t", "w:tab", "w:pict", "w:sz", "tt", "w:pPr"};
  const std::string_view texts[] = {"x",     "Hello ",   "\xE8\x9D\xB4\xE8\x9D\xB6",
                                    "&amp;", "&#x4E2D;", "<![CDATA[<a>&]]>",
                                    "\r\n",  "\r",       " ",
                                    "]]",    "&lt;&gt;", "\xF0\x9F\x98\x80"};
  const std::string_view attrs[] = {"", " w:val=\"24\"", " xml:space=\"preserve\"",
                                    " w:rsidR=\"00A1B2C3\" w:rsidRDefault=\"00D4E5F6\""};
  DocxReader reader;
  for (int round = 0; round < 600; ++round) {
    std::string body;
    std::vector<std::string> open;
    // Every fiftieth document is long enough (about half a megabyte) to come in several pieces
    // as it inflates, so that pieces end inside tags, text and references.
    const std::size_t tags = round % 50 == 49 ? 40000 : pick(5) == 0 ? 3000 : 60;
    for (std::size_t i = 0; i < tags; ++i) {
      const std::size_t what = pick(8);
      if (what < 2 && !open.empty()) {
        body += "</" + open.back() + ">";
        open.pop_back();
      } else if (what < 5) {
        body += texts[pick(std::size(texts))];
      } else {
        const std::string n(names[pick(std::size(names))]);
        body += "<" + n + std::string(attrs[pick(std::size(attrs))]);
        if (pick(4) == 0) {
          body += "/>";
        } else {
          body += ">";
          open.push_back(n);
        }
      }
    }
    while (!open.empty()) {
      body += "</" + open.back() + ">";
      open.pop_back();
    }
    std::string doc = kHead + body + kTail;
    if (pick(3) != 0) doc[kHead.size() + pick(body.size() + 1)] = "<>/='\" &x\x80t"[pick(12)];
    const std::string archive =
        test::makeZip({part("word/document.xml", doc, pick(2) == 0 ? 0 : 8)});
    const zip::MemorySource source(archive);
    const std::string got(reader.read(source));
    if (got != test::referenceDocxText(source)) {
      ADD_FAILURE() << "not the reference text: " << doc;
      return;
    }
  }
}

TEST(DocxTest, WhatIsNoWordDocumentGivesNoText) {
  test::TempDir t;
  EXPECT_EQ(readDocx(t.write("plain.docx", "Hello World\n")), "");
  EXPECT_EQ(readDocx(t.write("empty.docx", "")), "");
  EXPECT_EQ(readDocx(t.at("missing.docx")), "");
  EXPECT_EQ(readDocx(t.mkdir("folder.docx")), "");
}

}  // namespace
}  // namespace ostrevo::docx
