#include "docx/docx.h"

#include <new>

#include "docx/internal/docx_text.h"
#include "xml/xml_direct_reader.h"
#include "zip/zip_reader.h"

namespace ostrevo::docx {
namespace {

constexpr std::string_view kMainPart = "word/document.xml";
// No more of the main part than this is parsed.
constexpr std::uint64_t kMaxMainPartBytes = std::uint64_t{32} * 1024 * 1024;

using internal::TextBuffer;
using internal::TextGatherer;
using XmlReader = xml::DirectReader<TextGatherer>;

// Gathers the text of the document read from source, reading its main part with data and an
// XML reader that starts with memo. Throws std::bad_alloc where memory runs out.
void gather(const zip::Source& source, zip::EntryReader& data, XmlReader::Memo& memo,
            TextBuffer& text, TextGatherer& gatherer) {
  zip::Archive archive;
  zip::Entry entry;
  if (!archive.open(source) || !archive.findFirst(kMainPart, entry)) return;
  if (!data.open(archive, entry, kMaxMainPartBytes)) return;

  // The text never holds more bytes than the XML it comes from: each of its bytes stands for
  // one or more of the XML's own, a line feed for a paragraph's tag. With room for all the XML
  // the entry can give (what its data can inflate to, not what the archive says it holds),
  // the text is never moved while it grows, and only the pages it fills are touched.
  text.reserve(static_cast<std::size_t>(data.mostBytes()) + 1);
  // The state machine made for the gatherer. The XML reader's own tests read through
  // Machine<Handler>, made from the same template; this one is what the Word document tests
  // and docx_fuzz read through.
  XmlReader reader(gatherer, memo);
  std::string_view piece;
  for (;;) {
    const zip::EntryReader::Status status = data.read(piece);
    if (status == zip::EntryReader::Status::kData) {
      // The first error ends the reading, and so does text that cannot be held.
      if (!reader.feed(piece) || text.full()) break;
      continue;
    }
    // The data ended: whole, cut at the limit or damaged. Whatever the verdict, the text
    // gathered so far is the document's text.
    if (status == zip::EntryReader::Status::kEnd) reader.finish();
    break;
  }
}

// Puts the text of the document read from source into text.
void readInto(const zip::Source& source, zip::EntryReader& data, XmlReader::Memo& memo,
              TextBuffer& text) {
  text.clear();
  TextGatherer gatherer(text);
  try {
    gather(source, data, memo, text, gatherer);
  } catch (const std::bad_alloc&) {
    // Memory ran out (for the archive's directory or the XML's names, say): the text gathered
    // so far is the document's, as where its data is damaged. What is kept for the next
    // document is whole: the entry reader and the memo make their memory before they change.
  }
  gatherer.finish();
}

}  // namespace

std::string readDocx(const std::string& path) {
  // Declared first, so the file is closed last on every way out.
  zip::FileSource file;
  if (!file.open(path)) return {};
  return readDocx(file);
}

std::string readDocx(const zip::Source& source) {
  DocxReader reader;
  return std::string(reader.read(source));
}

// Kept from document to document. Documents by one writer share most of their tags: the XML
// reader's memo of them is kept too.
struct DocxReader::State {
  TextBuffer text;
  zip::EntryReader data;
  XmlReader::Memo memo;
};

DocxReader::DocxReader() : state_(std::make_unique<State>()) {}
DocxReader::~DocxReader() = default;

std::string_view DocxReader::read(const zip::Source& source) {
  readInto(source, state_->data, state_->memo, state_->text);
  return state_->text.view();
}

}  // namespace ostrevo::docx
