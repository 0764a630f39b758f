/*
 * Checks the ZIP reader against archives that makeZip builds in memory from specs whose header
 * fields can be set to false values. Most tests go through readMainPart, which takes the steps in
 * the order the reader needs: open the archive, find the entry, open the entry, read until the
 * status is no longer kData. It returns an Outcome with the step reached, the last status and the
 * bytes handed out, and tables of labelled cases compare that with what each archive should give.
 * Tests that reuse one EntryReader, walk the directory or read from a file spell the steps out
 * themselves.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "test_util.h"
#include "zip/zip_reader.h"
#include "zip_test_util.h"

namespace ostrevo::zip {

// Failure messages name the status.
static void PrintTo(EntryReader::Status s, std::ostream* os) {
  // The status is the index into this table, so the names must stand in the order of the
  // enumerators. A status added without a name here would read past the end.
  constexpr const char* kNames[] = {"kData", "kEnd", "kLimit", "kError"};
  *os << kNames[static_cast<int>(s)];
}

namespace {

using test::makeZip;
using test::ZipEntrySpec;
using test::ZipOptions;
using Status = EntryReader::Status;

// Seventeen bytes, compared exactly; the near names in the tests below differ from it by one
// character or by case.
constexpr char kMain[] = "word/document.xml";
// 33,554,432 bytes, more than any test's data but the 40 MiB one, so that with this default the
// limit does not come into play elsewhere.
constexpr std::uint64_t kLimit = std::uint64_t{32} * 1024 * 1024;
// 2^64 - 16: adding 16 or more wraps around to a small number, so a bounds check that adds before
// it compares would let it through. It does not fit a 32-bit field, so the cases that use it for a
// header field also ask for ZIP64.
constexpr std::uint64_t kHuge = 0xFFFFFFFFFFFFFFF0u;

// Compressible text of n bytes, different from line to line.
std::string text(std::size_t n) {
  std::string s;
  // Whole lines are added until there are at least n bytes, then the last one is cut to fit. The
  // numbering starts at 0 each time, so a shorter text is a prefix of a longer one.
  for (int i = 0; s.size() < n; ++i) {
    s += "<w:p><w:r><w:t>paragraph " + std::to_string(i) + "</w:t></w:r></w:p>\n";
  }
  s.resize(n);
  return s;
}

// Bytes that Deflate cannot shrink.
std::string noise(std::size_t n) {
  std::string s(n, '\0');
  // A fixed start value gives the same bytes on every run. The product wraps modulo 2^32, which is
  // well defined for unsigned numbers.
  std::uint32_t x = 12345;
  for (char& c : s) {
    x = x * 1103515245 + 12345;
    // The top byte is taken because the low bits of such a generator repeat quickly: the lowest
    // byte comes round again after at most 256 steps, and Deflate would find that repetition.
    c = static_cast<char>(x >> 24);
  }
  return s;
}

// Method 0 is stored and 8 is Deflate; the tests pass other numbers to get an entry that the
// reader must refuse to open.
ZipEntrySpec entry(std::string name, std::string data, std::uint16_t method = 8) {
  ZipEntrySpec e;
  e.name = std::move(name);
  e.data = std::move(data);
  e.method = method;
  return e;
}

// How far reading the main part got, and what it handed out.
enum class Stage { kArchive, kFind, kOpen, kRead };

// The defaults describe an archive that did not open. The status is kError until readAll sets it,
// so a test must look at the stage to tell a failed open from an error met while reading.
struct Outcome {
  Stage stage = Stage::kArchive;
  std::string data;
  Status status = Status::kError;
  std::size_t largestPiece = 0;
};

// Reads the whole entry, checking the promises every caller relies on: pieces are never
// empty, and the final status repeats on every later call.
void readAll(EntryReader& reader, Outcome& out) {
  std::string_view piece;
  Status s;
  while ((s = reader.read(piece)) == Status::kData) {
    EXPECT_FALSE(piece.empty());
    out.largestPiece = std::max(out.largestPiece, piece.size());
    // Appending copies the bytes, so the outcome stays valid after the reader, the archive and the
    // source are gone.
    out.data.append(piece);
  }
  out.status = s;
  EXPECT_EQ(reader.read(piece), s);
  EXPECT_EQ(reader.read(piece), s);
}

// Each stage is set just before the step it names, so an early return leaves the name of the step
// that failed. The source, the archive and the reader are all local, and a temporary from makeZip
// passed as archiveBytes lives until the call is over.
Outcome readMainPart(const std::string& archiveBytes, std::uint64_t maxBytes = kLimit) {
  const MemorySource source(archiveBytes);
  Outcome out;
  Archive archive;
  if (!archive.open(source)) return out;
  out.stage = Stage::kFind;
  Entry e;
  if (!archive.findFirst(kMain, e)) return out;
  out.stage = Stage::kOpen;
  EntryReader reader;
  if (!reader.open(archive, e, maxBytes)) return out;
  out.stage = Stage::kRead;
  readAll(reader, out);
  return out;
}

// Stands in the namespace of Stage, where GoogleTest finds it by argument-dependent lookup. As
// with the statuses, the names follow the order of the enumerators.
void PrintTo(Stage s, std::ostream* os) {
  constexpr const char* kNames[] = {"archive not opened", "main part not found", "entry not opened",
                                    "read"};
  *os << kNames[static_cast<int>(s)];
}

// The main part must be the last of the entries, since the test compares what was read with
// entries.back().
struct ArchiveCase {
  const char* label;
  std::vector<ZipEntrySpec> entries;
  ZipOptions options;
};

ZipOptions zip64() {
  ZipOptions o;
  o.zip64 = true;
  return o;
}

ZipOptions withComment(std::string comment) {
  ZipOptions o;
  o.comment = std::move(comment);
  return o;
}

ZipEntrySpec withDescriptor(ZipEntrySpec e) {
  e.dataDescriptor = true;
  return e;
}

// The fields are bits that choose which values move to the ZIP64 extra field: 1 the uncompressed
// size, 2 the compressed size, 4 the header offset. So 6 is 2 + 4, compressed size and offset, and
// 7 is all three. The bytes in extraBefore are other extra fields to be skipped first.
ZipEntrySpec withZip64Fields(ZipEntrySpec e, unsigned fields, std::string extraBefore = "") {
  e.zip64Fields = fields;
  e.extraBefore = std::move(extraBefore);
  return e;
}

TEST(ZipReaderTest, ReadsTheMainPartBackWhole) {
  const std::string xml = text(5000);
  const std::string bigText = text(3 << 20);    // several output pieces
  const std::string bigNoise = noise(1 << 20);  // several input chunks
  // A comment that holds a complete, consistent end record of an empty archive: only the
  // real end record, whose comment reaches the end of the file, may be taken.
  std::string trap = std::string("PK\x05\x06", 4) + std::string(18, '\0');
  // The false record takes 4 + 18 = 22 bytes, and 65,513 bytes of filler bring the comment to
  // 65,535, the most its 16-bit length can say. The false record claims an empty comment, so it
  // would end 65,513 bytes before the end of the file.
  trap += std::string(0xFFFF - trap.size(), 'c');
  ZipOptions trailing;
  // With these bytes no end record's comment reaches the end of the file, yet the archive must
  // still open: reaching the end cannot be a condition without exception.
  trailing.suffix = "bytes appended by some other tool\n";

  std::vector<ZipEntrySpec> many;
  many.reserve(3001);
  // The main part comes after 3000 others, so the search has to walk well over 100 KB of directory
  // before it finds it.
  for (int i = 0; i < 3000; ++i) many.push_back(entry("media/image" + std::to_string(i), "x", 0));
  many.push_back(entry(kMain, xml));

  const std::vector<ArchiveCase> cases = {
      {"stored", {entry(kMain, xml, 0)}, {}},
      {"deflated", {entry("[Content_Types].xml", "types"), entry(kMain, xml)}, {}},
      {"deflated with descriptor", {withDescriptor(entry(kMain, xml))}, {}},
      {"stored with descriptor", {withDescriptor(entry(kMain, xml, 0))}, {}},
      {"zip64 deflated", {entry("a", "b"), entry(kMain, xml)}, zip64()},
      {"zip64 stored", {entry(kMain, xml, 0)}, zip64()},
      {"zip64 with descriptor", {withDescriptor(entry(kMain, xml))}, zip64()},
      // The ZIP64 field holds only the values whose 32-bit fields say so, in a fixed order.
      {"zip64 offset only", {entry("a", "b"), withZip64Fields(entry(kMain, xml), 4)}, zip64()},
      {"zip64 sizes only", {entry("a", "b"), withZip64Fields(entry(kMain, xml), 3)}, zip64()},
      {"zip64 compressed size and offset",
       {entry("a", "b"), withZip64Fields(entry(kMain, xml), 6)},
       zip64()},
      {"zip64 after other extra fields",
       {withZip64Fields(entry(kMain, xml), 7, std::string("UT\x05\0\x01\0\0\0\0", 9))},
       zip64()},
      {"comment", {entry(kMain, xml)}, withComment("written by hand")},
      {"65535-byte comment with an end signature", {entry(kMain, xml)}, withComment(trap)},
      {"bytes after the end record", {entry(kMain, xml)}, trailing},
      {"empty stored", {entry(kMain, "", 0)}, {}},
      {"empty deflated", {entry(kMain, "")}, {}},
      {"large text", {entry(kMain, bigText)}, {}},
      {"large noise deflated", {entry(kMain, bigNoise)}, {}},
      {"large noise stored", {entry(kMain, bigNoise, 0)}, zip64()},
      {"after 3000 entries", many, {}},
      {"after a 65535-byte name", {entry(std::string(0xFFFF, 'n'), "x"), entry(kMain, xml)}, {}},
  };
  for (const ArchiveCase& c : cases) {
    SCOPED_TRACE(c.label);
    const ZipEntrySpec& main = c.entries.back();
    const Outcome out = readMainPart(makeZip(c.entries, c.options));
    // Stops at the first archive that cannot be read, since the checks below mean nothing without
    // data.
    ASSERT_EQ(out.stage, Stage::kRead);
    EXPECT_EQ(out.status, Status::kEnd);
    // Compares inside EXPECT_TRUE and prints the sizes, because EXPECT_EQ would print megabytes of
    // data on a mismatch.
    EXPECT_TRUE(out.data == main.data) << out.data.size() << " bytes of " << main.data.size();
    // A piece holds 256 KiB at the most, so the 3 MiB text has to come in at least 12 pieces and
    // the joins between them are tested too.
    EXPECT_LE(out.largestPiece, 256u * 1024);
  }
}

TEST(ZipReaderTest, TakesTheFirstEntryNamedExactly) {
  ZipEntrySpec unknownMethod = entry(kMain, "first", 12);
  struct Case {
    const char* label;
    std::vector<ZipEntrySpec> entries;
    Stage stage;
    std::string data;
  };
  // Names count byte for byte: case, a trailing space, a leading slash and a backslash all make
  // another name. The one with a NUL at its end is 18 bytes long and would match if the comparison
  // stopped at the NUL.
  const std::vector<Case> cases = {
      {"wrong case", {entry("Word/Document.xml", "x")}, Stage::kFind, ""},
      {"near names",
       {entry("word/document.xm", "x"), entry("word/document.xml ", "x"),
        entry("/word/document.xml", "x"), entry("word\\document.xml", "x"),
        entry(std::string(kMain) + '\0', "x")},
       Stage::kFind,
       ""},
      {"no entries", {}, Stage::kFind, ""},
      {"duplicates", {entry(kMain, "first"), entry(kMain, "second", 0)}, Stage::kRead, "first"},
      // The first one is taken even when it cannot be opened.
      {"duplicate after one that cannot be opened",
       {unknownMethod, entry(kMain, "second")},
       Stage::kOpen,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Outcome out = readMainPart(makeZip(c.entries));
    EXPECT_EQ(out.stage, c.stage);
    EXPECT_EQ(out.data, c.data);
  }
}

TEST(ZipReaderTest, VisitsEntriesInDirectoryOrder) {
  const std::string bytes =
      makeZip({entry("z", "1"), entry("a", "2", 0), entry("m", "3")}, zip64());
  const MemorySource source(bytes);
  Archive archive;
  ASSERT_TRUE(archive.open(source));
  std::vector<std::string> names;
  EXPECT_TRUE(archive.forEachEntry([&](const Entry& e) {
    names.push_back(e.name);
    return true;
  }));
  EXPECT_EQ(names, (std::vector<std::string>{"z", "a", "m"}));

  names.clear();
  // Returning false ends the walk after the first entry, but forEachEntry still returns true:
  // being told to stop is not a failure.
  EXPECT_TRUE(archive.forEachEntry([&](const Entry& e) {
    names.push_back(e.name);
    return false;
  }));
  EXPECT_EQ(names, std::vector<std::string>{"z"});

  // One reader may read one entry after another.
  EntryReader reader;
  // Reads the last entry first and then an earlier one, and goes from Deflate to stored, so
  // neither the position nor the method may carry over.
  for (const auto& [name, data] : {std::pair{"m", "3"}, std::pair{"a", "2"}}) {
    Entry e;
    ASSERT_TRUE(archive.findFirst(name, e));
    ASSERT_TRUE(reader.open(archive, e, kLimit));
    Outcome out;
    readAll(reader, out);
    EXPECT_EQ(out.data, data);
    EXPECT_EQ(out.status, Status::kEnd);
  }
}

TEST(ZipReaderTest, NothingToReadBeforeOpening) {
  EntryReader reader;
  std::string_view piece;
  // An error and not kEnd, so that a reader nobody opened is not mistaken for an empty entry.
  EXPECT_EQ(reader.read(piece), Status::kError);
  Archive archive;
  Entry e;
  EXPECT_FALSE(archive.findFirst(kMain, e));
}

TEST(ZipReaderTest, OtherFilesAreNoArchives) {
  const std::string valid = makeZip({entry(kMain, "x")});
  std::string tooLongComment = makeZip({entry(kMain, "x")}, withComment("abc"));
  // The end record still says three bytes of comment, but two are left.
  tooLongComment.pop_back();
  // An end record takes 22 bytes, hence the 21 zeros, one too few. The hand-made record has its
  // full 4 + 16 + 2 = 22 bytes, but its last two announce one byte of comment that is not there.
  const std::vector<std::string> files = {
      "",
      "PK",
      "plain text that is not an archive at all\n",
      std::string(21, '\0'),
      std::string(1 << 20, '\0'),
      std::string("PK\x05\x06", 4) + std::string(16, '\0') +
          std::string("\x01\0", 2),  // comment past the end
      tooLongComment,
      valid.substr(0, valid.size() - 1),
  };
  for (const std::string& f : files) {
    // Forty bytes keep the trace short for the file of 1 MiB; for the empty file substr gives an
    // empty string.
    SCOPED_TRACE(f.substr(0, 40));
    EXPECT_EQ(readMainPart(f).stage, Stage::kArchive);
  }
  test::TempDir dir;
  FileSource file;
  EXPECT_FALSE(file.open(dir.at("missing.zip")));
  EXPECT_FALSE(file.open(dir.path()));
  Archive archive;
  // Both opens above failed, so the archive gets a source with no file behind it and must refuse
  // it too.
  EXPECT_FALSE(archive.open(file));
}

// The program reads archives from files: the same bytes there give the same data.
TEST(ZipReaderTest, ReadsAnArchiveFromAFile) {
  const std::string data = text(300000);
  test::TempDir dir;
  FileSource file;
  ASSERT_TRUE(file.open(dir.write("a.docx", makeZip({entry("a", "x"), entry(kMain, data)}))));
  Archive archive;
  ASSERT_TRUE(archive.open(file));
  Entry e;
  ASSERT_TRUE(archive.findFirst(kMain, e));
  EntryReader reader;
  ASSERT_TRUE(reader.open(archive, e, kLimit));
  Outcome out;
  readAll(reader, out);
  EXPECT_EQ(out.status, Status::kEnd);
  EXPECT_TRUE(out.data == data);
}

TEST(ZipReaderTest, MemorySourceReadsWithinItsBytes) {
  const MemorySource source("abcdef");
  char buf[8] = {};
  EXPECT_EQ(source.size(), 6u);
  EXPECT_EQ(source.readAt(2, buf, 3), 3u);
  EXPECT_EQ(std::string(buf, 3), "cde");
  // A read that runs over the end is cut, not refused: from 4, two of the eight bytes asked for
  // are left. A read that starts at the end or behind it gives 0.
  EXPECT_EQ(source.readAt(4, buf, 8), 2u);
  EXPECT_EQ(std::string(buf, 2), "ef");
  EXPECT_EQ(source.readAt(6, buf, 1), 0u);
  // The offset is 2^64 - 1, and adding the length of 1 wraps to 0, which a check of the sum
  // against the size would accept.
  EXPECT_EQ(source.readAt(~std::uint64_t{0}, buf, 1), 0u);
}

TEST(ZipReaderTest, EntriesThatCannotBeOpened) {
  const std::string xml = text(2000);
  // Each case starts from a correct entry and changes one thing, so a refusal can be put down to
  // that change.
  auto with = [&](auto change, std::uint16_t method = 8) {
    ZipEntrySpec e = entry(kMain, xml, method);
    change(e);
    return e;
  };
  struct Case {
    const char* label;
    ZipEntrySpec entry;
    bool zip64 = false;
  };
  const std::vector<Case> cases = {
      {"encrypted", with([](ZipEntrySpec& e) { e.extraFlags = 1; })},
      {"bzip2", with([](ZipEntrySpec&) {}, 12)},
      {"LZMA", with([](ZipEntrySpec&) {}, 14)},
      {"AES", with([](ZipEntrySpec&) {}, 99)},
      {"local name differs", with([](ZipEntrySpec& e) { e.localName = "word/document.xmL"; })},
      {"local name longer", with([](ZipEntrySpec& e) { e.localName = "word/document.xml2"; })},
      {"local method differs", with([](ZipEntrySpec& e) { e.localMethod = 0; })},
      {"local signature", with([](ZipEntrySpec& e) { e.localSignature = 0x02014b50; })},
      {"local CRC differs", with([](ZipEntrySpec& e) { e.localCrc = 1; })},
      {"stored sizes differ", with([&](ZipEntrySpec& e) { e.compressedSize = xml.size() - 1; }, 0)},
      {"local header inside another", with([](ZipEntrySpec& e) { e.localHeaderOffset = 1; })},
      {"local header past the end", with([](ZipEntrySpec& e) { e.localHeaderOffset = 1 << 30; })},
      {"local header offset huge", with([](ZipEntrySpec& e) { e.localHeaderOffset = kHuge; }),
       true},
      {"data past the end", with([](ZipEntrySpec& e) { e.compressedSize = 0xFFFFFFF0; })},
      {"compressed size huge", with([](ZipEntrySpec& e) { e.compressedSize = kHuge; }), true},
      {"stored size huge",
       with(
           [](ZipEntrySpec& e) {
             // Both sizes are set alike, so the check that a stored entry's two sizes agree cannot
             // be what refuses it; the size itself has to be.
             e.compressedSize = kHuge;
             e.uncompressedSize = kHuge;
           },
           0),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ZipOptions o;
    o.zip64 = c.zip64;
    // The other entry comes first, so a local header offset of 1 falls inside its header. The
    // directory stays readable in all these cases, which is why the main part is found and the
    // failure comes at kOpen.
    const Outcome out = readMainPart(makeZip({entry("a", "b"), c.entry}, o));
    EXPECT_EQ(out.stage, Stage::kOpen);
  }
}

// Damage found while reading: everything handed out before it is sound data, then kError.
TEST(ZipReaderTest, DamageEndsTheDataWithAnError) {
  const std::string bigText = text(3 << 20);
  const std::string bigNoise = noise(1 << 20);
  const std::string zeros(16 << 20, '\0');
  auto with = [](ZipEntrySpec e, auto change) {
    change(e);
    return e;
  };
  struct Case {
    const char* label;
    ZipEntrySpec entry;
    std::string handedOut;
  };
  // A CRC can be judged only after the last byte, so those cases hand out everything before the
  // error. A declared size that is too small cuts the data right there: of 16 MiB of zeros
  // declared as 1000 bytes, 1000 come out.
  const std::vector<Case> cases = {
      {"CRC mismatch, deflated",
       with(entry(kMain, bigText), [](ZipEntrySpec& e) { e.crc = 0xDEADBEEF; }), bigText},
      {"CRC mismatch, stored",
       with(entry(kMain, bigNoise, 0), [](ZipEntrySpec& e) { e.crc = 0xDEADBEEF; }), bigNoise},
      {"CRC mismatch with descriptor",
       with(withDescriptor(entry(kMain, bigText)), [](ZipEntrySpec& e) { e.crc = 7; }), bigText},
      // The local header would disagree with these sizes; a descriptor keeps it silent.
      {"declared size too small",
       with(withDescriptor(entry(kMain, bigText)),
            [](ZipEntrySpec& e) { e.uncompressedSize = 1000000; }),
       bigText.substr(0, 1000000)},
      {"declared size too large",
       with(withDescriptor(entry(kMain, bigText)),
            [&](ZipEntrySpec& e) { e.uncompressedSize = kHuge; }),
       bigText},
      {"zip bomb beyond its declared size",
       with(withDescriptor(entry(kMain, zeros)),
            [](ZipEntrySpec& e) { e.uncompressedSize = 1000; }),
       zeros.substr(0, 1000)},
      // A block of the reserved type 3 after the first part.
      {"damaged deflate data",
       with(entry(kMain, bigText),
            [&](ZipEntrySpec& e) {
              // 0x07 is 111 in its low bits, which Deflate reads from the lowest up: 1 for the
              // last block, then 11 for type 3. The escape ends before the x, which is no
              // hexadecimal digit.
              e.compressed = test::deflateRaw(bigText.substr(0, 400000), false) + "\x07xyz";
            }),
       bigText.substr(0, 400000)},
      {"deflate data cut short",
       with(entry(kMain, bigText),
            [&](ZipEntrySpec& e) {
              // The 400,000 bytes are complete but no last block follows, so the input runs out
              // before the stream has ended. That must be kError and not kEnd.
              e.compressed = test::deflateRaw(bigText.substr(0, 400000), false);
            }),
       bigText.substr(0, 400000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ZipOptions o;
    // Of the sizes in this table, kHuge is the one that does not fit a 32-bit field.
    o.zip64 = c.entry.uncompressedSize > 0xFFFFFFFF;
    const Outcome out = readMainPart(makeZip({c.entry}, o));
    ASSERT_EQ(out.stage, Stage::kRead);
    EXPECT_EQ(out.status, Status::kError);
    EXPECT_TRUE(out.data == c.handedOut)
        << out.data.size() << " bytes handed out, expected " << c.handedOut.size();
  }
}

// One reader opened for entry after entry reads each as a new reader would, whatever the one
// before left behind: input not yet inflated, a stream cut by the limit or by damage, an entry
// half read, an entry that could not be opened.
TEST(ZipReaderTest, OneReaderReadsEntryAfterEntry) {
  const std::string big = text(3 << 20);
  const std::string small = text(5000);
  ZipEntrySpec damaged = entry(kMain, big);
  // The noise behind the damage is input that the reader may have taken in but never inflates.
  // None of it may turn up in the entry read next.
  damaged.compressed = test::deflateRaw(big.substr(0, 400000), false) + "\x07xyz" + noise(200000);
  struct Step {
    const char* label;
    std::string archive;
    std::uint64_t limit;
    bool wholly;  // read to the end, else one piece only
  };
  // The order matters: most steps are there for what the one before leaves in the reader, so
  // moving or removing one can take away what its neighbour tests.
  const std::vector<Step> steps = {
      {"large", makeZip({entry(kMain, big)}), kLimit, true},
      {"damaged, with input left unread", makeZip({damaged}), kLimit, true},
      {"small after damage", makeZip({entry(kMain, small)}), kLimit, true},
      {"cut by the limit", makeZip({entry(kMain, big)}), 200000, true},
      {"small after the limit", makeZip({entry(kMain, small)}), kLimit, true},
      {"half read", makeZip({entry(kMain, big)}), kLimit, false},
      {"stored after a half-read entry", makeZip({entry(kMain, small, 0)}), kLimit, true},
      {"an unknown method", makeZip({entry(kMain, small, 12)}), kLimit, true},
      {"noise after a failed open", makeZip({entry(kMain, noise(300000))}), kLimit, true},
      {"small with descriptor", makeZip({withDescriptor(entry(kMain, small))}), kLimit, true},
  };
  EntryReader reader;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.label);
    // A new reader on the same bytes gives the result to compare with.
    const Outcome fresh = readMainPart(s.archive, s.limit);
    // The source and the archive last for one step while the reader lives on, so opening the next
    // entry must not depend on the previous archive.
    const MemorySource source(s.archive);
    Archive archive;
    Entry e;
    ASSERT_TRUE(archive.open(source));
    ASSERT_TRUE(archive.findFirst(kMain, e));
    std::string_view piece;
    if (!reader.open(archive, e, s.limit)) {
      EXPECT_EQ(fresh.stage, Stage::kOpen);
      // After a failed open the reader must not go on with the entry it had before.
      EXPECT_EQ(reader.read(piece), Status::kError);
      continue;
    }
    ASSERT_EQ(fresh.stage, Stage::kRead);
    if (!s.wholly) {
      // One piece of at most 256 KiB leaves most of the 3 MiB unread when the next step opens its
      // entry.
      EXPECT_EQ(reader.read(piece), Status::kData);
      continue;
    }
    Outcome out;
    readAll(reader, out);
    EXPECT_EQ(out.status, fresh.status);
    EXPECT_TRUE(out.data == fresh.data)
        << out.data.size() << " bytes handed out, a new reader " << fresh.data.size();
  }
}

// Compressed data cut anywhere: what comes out is a prefix of the data, then an error.
TEST(ZipReaderTest, DeflateDataCutAtManyPoints) {
  // Text and then noise, so that the cuts fall both in well compressed data and in data that
  // hardly shrinks.
  const std::string data = text(200000) + noise(100000);
  const std::string full = test::deflateRaw(data);
  // The step is always more than a 97th of the size, which makes 97 cuts at the most; for 120,000
  // bytes it is 1238. The 1 added keeps it from being 0. The first cut leaves no compressed data
  // at all, which is still an error and not an empty entry.
  for (std::size_t cut = 0; cut < full.size(); cut += full.size() / 97 + 1) {
    SCOPED_TRACE(cut);
    ZipEntrySpec e = entry(kMain, data);
    e.compressed = full.substr(0, cut);
    const Outcome out = readMainPart(makeZip({e}));
    ASSERT_EQ(out.stage, Stage::kRead);
    EXPECT_EQ(out.status, Status::kError);
    EXPECT_LT(out.data.size(), data.size());
    EXPECT_TRUE(data.compare(0, out.data.size(), out.data) == 0);
  }
}

// Whatever the cut, the end record is gone with it: nothing may be read, and nothing breaks.
TEST(ZipReaderTest, ArchivesCutAtEveryByte) {
  for (const bool z64 : {false, true}) {
    ZipOptions o;
    o.zip64 = z64;
    o.comment = "a comment";
    const std::string whole =
        makeZip({entry("[Content_Types].xml", text(300)), withDescriptor(entry(kMain, text(900))),
                 entry("word/styles.xml", text(200), 0)},
                o);
    // The whole archive must read well first, or the refusals below would prove nothing about the
    // cuts.
    ASSERT_EQ(readMainPart(whole).status, Status::kEnd);
    // The last nine cuts fall in the nine-byte comment and leave the 22 bytes of the end record
    // whole. They are refused because the comment then runs past the end.
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
      // Cutting a view avoids copying the archive for every cut.
      const MemorySource source(std::string_view(whole).substr(0, cut));
      Archive archive;
      EXPECT_FALSE(archive.open(source)) << "cut at " << cut << (z64 ? " (zip64)" : "");
    }
  }
}

TEST(ZipReaderTest, StopsAfterMaxBytes) {
  const std::string data = text(300000);
  for (const std::uint16_t method : {std::uint16_t{0}, std::uint16_t{8}}) {
    // All are below the 300,000 bytes of data: none at all, one byte, 128 KiB with its two
    // neighbours, and one byte less than everything. Even the last must say kLimit, since one byte
    // is still to come.
    for (const std::uint64_t limit :
         {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{131071}, std::uint64_t{131072},
          std::uint64_t{131073}, std::uint64_t{299999}}) {
      SCOPED_TRACE(::testing::Message() << "method " << method << ", limit " << limit);
      ZipEntrySpec e = entry(kMain, data, method);
      const Outcome out = readMainPart(makeZip({e}), limit);
      EXPECT_EQ(out.status, Status::kLimit);
      EXPECT_TRUE(out.data == data.substr(0, limit)) << out.data.size();
      // Beyond the limit nothing is checked, not even the CRC.
      e.crc = 1;
      EXPECT_EQ(readMainPart(makeZip({e}), limit).status, Status::kLimit);
    }
    // A limit equal to the size is not exceeded, so 300,000 gives kEnd and the CRC counts again.
    for (const std::uint64_t limit : {std::uint64_t{300000}, std::uint64_t{300001}, kHuge}) {
      SCOPED_TRACE(::testing::Message() << "method " << method << ", limit " << limit);
      const Outcome out = readMainPart(makeZip({entry(kMain, data, method)}), limit);
      EXPECT_EQ(out.status, Status::kEnd);
      EXPECT_TRUE(out.data == data);
    }
  }
}

TEST(ZipReaderTest, A40MiBMainPartIsCutAt32MiB) {
  const std::string data = text(40 << 20);
  const Outcome out = readMainPart(makeZip({entry(kMain, data)}), kLimit);
  ASSERT_EQ(out.stage, Stage::kRead);
  EXPECT_EQ(out.status, Status::kLimit);
  // The sizes must agree before the comparison: compare with a prefix says nothing about missing
  // bytes.
  ASSERT_EQ(out.data.size(), kLimit);
  EXPECT_TRUE(data.compare(0, kLimit, out.data) == 0);
}

// What an entry can give at the most, known once it is open, bounds what it gives: the limit or
// the declared size where the data can give that much, and for Deflate data declared larger
// than it can inflate to, what it can inflate to at the most. One reader opens every entry.
TEST(ZipReaderTest, MostBytesBoundsWhatTheDataCanGive) {
  struct Case {
    const char* label;
    ZipEntrySpec entry;
    std::uint64_t limit;
    std::uint64_t most;  // kInflated: 1,032 bytes for each compressed byte
    ZipOptions options;
  };
  // A mark and not an expected number: where a case has it, the check below puts 1032 times the
  // compressed size in its place.
  constexpr std::uint64_t kInflated = UINT64_MAX;
  const std::string zeros(std::size_t{16} << 20, '\0');
  ZipEntrySpec smallest = entry(kMain, zeros);
  // Deflate can write a match of 258 bytes in two bits, so one byte gives at most 4 * 258 = 1032.
  // These zeros come close to that, and the bound must still not fall below their true size.
  smallest.compressed = test::deflateRaw(zeros, true, 9);
  ZipEntrySpec lying = entry(kMain, text(1000));
  lying.dataDescriptor = true;  // so that the local header has no size to disagree
  // 33,000,000 lies just under kLimit, so neither the limit nor anything but the data shows the
  // claim to be impossible: it would take at least 31,977 compressed bytes.
  lying.uncompressedSize = std::uint64_t{33} * 1000 * 1000;
  ZipEntrySpec lyingHuge = lying;
  lyingHuge.uncompressedSize = kHuge;
  const std::vector<Case> cases = {
      {"deflated", entry(kMain, text(300000)), kLimit, 300000, {}},
      {"stored", entry(kMain, text(300000), 0), kLimit, 300000, {}},
      {"deflated, limited", entry(kMain, text(300000)), 1000, 1000, {}},
      {"stored, limited", entry(kMain, text(300000), 0), 1000, 1000, {}},
      {"empty", entry(kMain, ""), kLimit, 0, {}},
      {"zeros, as small as Deflate makes them", smallest, kHuge, zeros.size(), {}},
      {"declared larger than it can inflate to", lying, kLimit, kInflated, {}},
      {"declared huge", lyingHuge, kHuge, kInflated, zip64()},
  };
  EntryReader reader;
  EXPECT_EQ(reader.mostBytes(), 0u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string bytes = makeZip({c.entry}, c.options);
    const MemorySource source(bytes);
    Archive archive;
    Entry e;
    ASSERT_TRUE(archive.open(source) && archive.findFirst(kMain, e));
    ASSERT_TRUE(reader.open(archive, e, c.limit));
    // The size of the data as it lies in the archive: bytes given ready-made, the data itself when
    // stored, or else the data deflated here once more. The last holds as long as makeZip deflates
    // with the same settings.
    const std::uint64_t compressed = c.entry.compressed    ? c.entry.compressed->size()
                                     : c.entry.method == 0 ? c.entry.data.size()
                                                           : test::deflateRaw(c.entry.data).size();
    EXPECT_EQ(reader.mostBytes(), c.most != kInflated ? c.most : 1032 * compressed);
    Outcome out;
    readAll(reader, out);
    EXPECT_LE(out.data.size(), reader.mostBytes());
    // The status is left out because the entries with a false size do not end like the others;
    // their data must still come out in full.
    EXPECT_TRUE(out.data == c.entry.data.substr(0, c.limit)) << out.data.size();
  }
  // An entry that cannot be opened gives nothing, whatever the one before could.
  const std::string bytes = makeZip({entry(kMain, text(1000), 99)});
  const MemorySource source(bytes);
  Archive archive;
  Entry e;
  ASSERT_TRUE(archive.open(source) && archive.findFirst(kMain, e));
  EXPECT_FALSE(reader.open(archive, e, kLimit));
  EXPECT_EQ(reader.mostBytes(), 0u);
}

// Sizes, counts and offsets that the file cannot back: each ends quickly in false, and
// none is used to size a buffer (the huge ones would fail to allocate).
TEST(ZipReaderTest, LyingArchivesAreRefused) {
  const std::vector<ZipEntrySpec> entries = {entry("a", text(100)), entry(kMain, text(1000))};
  auto opts = [](bool z64, auto change) {
    ZipOptions o;
    o.zip64 = z64;
    change(o);
    return o;
  };
  // Where the directory and the records behind it lie in the plain archive.
  test::ZipLayout plain;
  // Built for the layout alone; the bytes are not used.
  makeZip(entries, {}, &plain);
  test::ZipLayout wide;
  // In this layout the ZIP64 locator, 20 bytes long, stands right before the end record, hence the
  // endOffset - 20 below.
  makeZip(entries, zip64(), &wide);
  // Without ZIP64 records the directory runs right up to the end record, so one byte more would
  // overlap it.
  const std::uint64_t plainSize = plain.endOffset - plain.directoryOffset;

  // The stage tells where a lie shows: open refuses counts and ranges that do not fit the file,
  // while false records inside a fitting range come to light only when the directory is searched.
  struct Case {
    const char* label;
    ZipOptions options;
    Stage stage;
  };
  const std::vector<Case> cases = {
      {"count 65535", opts(false, [](ZipOptions& o) { o.entryCount = 0xFFFF; }), Stage::kArchive},
      {"count huge", opts(true, [](ZipOptions& o) { o.entryCount = kHuge; }), Stage::kArchive},
      {"directory size huge", opts(true, [](ZipOptions& o) { o.directorySize = kHuge; }),
       Stage::kArchive},
      {"directory size past the end record",
       opts(false, [&](ZipOptions& o) { o.directorySize = plainSize + 1; }), Stage::kArchive},
      {"directory offset huge", opts(true, [](ZipOptions& o) { o.directoryOffset = kHuge; }),
       Stage::kArchive},
      {"directory offset past the file",
       opts(false, [](ZipOptions& o) { o.directoryOffset = 0xFFFFFF00; }), Stage::kArchive},
      {"directory is the end record",
       opts(false,
            [&](ZipOptions& o) {
              o.directoryOffset = plain.endOffset;
              // 22 bytes is an end record without a comment, so this range lies within the file
              // but behind the place where a directory may end.
              o.directorySize = 22;
            }),
       Stage::kArchive},
      {"ZIP64 record offset huge", opts(true, [](ZipOptions& o) { o.zip64RecordOffset = kHuge; }),
       Stage::kArchive},
      {"ZIP64 record is the locator",
       opts(true, [&](ZipOptions& o) { o.zip64RecordOffset = wide.endOffset - 20; }),
       Stage::kArchive},
      {"ZIP64 record is the directory",
       opts(true, [&](ZipOptions& o) { o.zip64RecordOffset = wide.directoryOffset; }),
       Stage::kArchive},
      {"directory one byte off",
       opts(false,
            [&](ZipOptions& o) {
              // The start moves up by one and the size shrinks by one, so the range still ends at
              // the end record and open accepts it. The search then finds no record signature at
              // the first byte.
              o.directoryOffset = plain.directoryOffset + 1;
              o.directorySize = plainSize - 1;
            }),
       Stage::kFind},
      {"count says less", opts(false, [](ZipOptions& o) { o.entryCount = 1; }), Stage::kFind},
      {"count says more", opts(true, [](ZipOptions& o) { o.entryCount = 3; }), Stage::kRead},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The main part is the second of two entries. A count of 1 ends the search before it, while a
    // count of 3 does no harm, because it is found before the missing third record is reached.
    const Outcome out = readMainPart(makeZip(entries, c.options));
    EXPECT_EQ(out.stage, c.stage);
  }

  // A count the directory's bytes could hold, with fewer records in them than it says.
  ZipOptions o = zip64();
  // Neither entry is the main part, so here the search cannot stop early and does reach the
  // missing third record.
  o.entryCount = 3;
  EXPECT_EQ(readMainPart(makeZip({entry("a", "1"), entry("b", "2")}, o)).stage, Stage::kFind);

  // A ZIP64 field too short for the values its entry's markers promise.
  ZipEntrySpec shortField = entry(kMain, text(1000));
  shortField.zip64FieldShort = true;
  // The short field belongs to the directory record, so the search already fails and the entry
  // never gets as far as being opened.
  EXPECT_EQ(readMainPart(makeZip({shortField}, zip64())).stage, Stage::kFind);
}

}  // namespace
}  // namespace ostrevo::zip
