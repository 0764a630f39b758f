#include "search/docx.h"

#include <algorithm>

#include "xml/xml_reader.h"
#include "zip/zip_reader.h"

namespace ostrevo {
namespace {

constexpr std::string_view kMainPart = "word/document.xml";
// No more of the main part than this is parsed.
constexpr std::uint64_t kMaxMainPartBytes = std::uint64_t{32} * 1024 * 1024;

// Gathers the document's text: the character data of each "t" element (not that of elements
// inside it), a line feed where a paragraph ends and before a paragraph that starts inside
// another. Namespaces play no part: "w:p" and a plain "p" are both paragraphs.
class TextGatherer : public xml::Handler {
 public:
  // Gathers onto the end of text, an empty string. Room is made there for the text of
  // xmlBytes of XML, which never holds more text than bytes: the text is then never moved
  // while it grows, and only the pages it fills are touched (a string kept from document to
  // document keeps its room).
  TextGatherer(std::string& text, std::uint64_t xmlBytes) : text_(text) {
    text_.reserve(static_cast<std::size_t>(xmlBytes));
  }

  // Called for every element, mostly with names that matter not: those go by in a few
  // instructions, the line feeds being added out of line.
  void startElement(std::string_view localName) override {
    if (inText_) {
      ++childDepth_;
    } else if (isNamed(localName, 'p')) {
      if (inParagraph_) lineFeed();
      inParagraph_ = true;
    } else if (isNamed(localName, 't')) {
      inText_ = true;
      childDepth_ = 0;
      textStart_ = text_.size();
    }
  }

  void endElement(std::string_view localName) override {
    if (inText_) {
      if (childDepth_ == 0) {
        inText_ = false;  // the element's text is whole: it stays
      } else {
        --childDepth_;
      }
    } else if (isNamed(localName, 'p')) {
      inParagraph_ = false;
      lineFeed();
    }
  }

  void characters(std::string_view text) override {
    if (inText_ && childDepth_ == 0) text_.append(text);
  }

  // Ends the gathering: a text element that never ended adds nothing.
  void finish() {
    if (inText_) text_.resize(textStart_);
  }

 private:
  // Whether name is the one letter c; most names are longer, and fail on their size alone.
  static bool isNamed(std::string_view name, char c) { return name.size() == 1 && name[0] == c; }

  // Out of line, so that the growth path of the string does not make every call of the
  // element handlers save and restore registers.
  [[gnu::noinline]] void lineFeed() { text_.push_back('\n'); }

  std::string& text_;
  bool inParagraph_ = false;
  bool inText_ = false;         // inside a "t" element
  std::size_t childDepth_ = 0;  // elements open inside it
  std::size_t textStart_ = 0;   // where its text began in text_
};

// Puts the text of the document read from source into text, reading its main part with data.
void readInto(const zip::Source& source, zip::EntryReader& data, std::string& text) {
  text.clear();
  zip::Archive archive;
  zip::Entry entry;
  if (!archive.open(source) || !archive.findFirst(kMainPart, entry)) return;
  if (!data.open(archive, entry, kMaxMainPartBytes)) return;

  TextGatherer gatherer(text, std::min(entry.uncompressedSize, kMaxMainPartBytes));
  xml::Reader reader(gatherer);
  std::string_view piece;
  for (;;) {
    const zip::EntryReader::Status status = data.read(piece);
    if (status == zip::EntryReader::Status::kData) {
      if (!reader.feed(piece)) break;  // the first error ends the reading
      continue;
    }
    // The data ended: whole, cut at the limit or damaged. Whatever the verdict, the text
    // gathered so far is the document's text.
    if (status == zip::EntryReader::Status::kEnd) reader.finish();
    break;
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
  std::string text;
  zip::EntryReader data;
  readInto(source, data, text);
  return text;
}

std::string_view DocxReader::read(const zip::Source& source) {
  readInto(source, data_, text_);
  return text_;
}

}  // namespace ostrevo
