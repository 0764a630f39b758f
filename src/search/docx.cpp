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
  // Room for the text of xmlBytes of XML, which never holds more text than bytes: the text
  // is then never moved while it grows, and only the pages it fills are touched.
  explicit TextGatherer(std::uint64_t xmlBytes) {
    text_.reserve(static_cast<std::size_t>(xmlBytes));
  }

  void startElement(std::string_view localName) override {
    if (inText_) {
      ++childDepth_;
    } else if (localName == "p") {
      if (inParagraph_) text_.push_back('\n');
      inParagraph_ = true;
    } else if (localName == "t") {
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
    } else if (localName == "p") {
      text_.push_back('\n');
      inParagraph_ = false;
    }
  }

  void characters(std::string_view text) override {
    if (inText_ && childDepth_ == 0) text_.append(text);
  }

  // The text gathered; a text element that never ended adds nothing.
  std::string take() {
    if (inText_) text_.resize(textStart_);
    return std::move(text_);
  }

 private:
  std::string text_;
  bool inParagraph_ = false;
  bool inText_ = false;         // inside a "t" element
  std::size_t childDepth_ = 0;  // elements open inside it
  std::size_t textStart_ = 0;   // where its text began in text_
};

}  // namespace

std::string readDocx(const std::string& path) {
  // Declared first, so the file is closed last on every way out.
  zip::FileSource file;
  if (!file.open(path)) return {};
  return readDocx(file);
}

std::string readDocx(const zip::Source& source) {
  zip::Archive archive;
  zip::Entry entry;
  if (!archive.open(source) || !archive.findFirst(kMainPart, entry)) return {};
  // Declared after the archive, so the entry is closed first on every way out.
  zip::EntryReader data;
  if (!data.open(archive, entry, kMaxMainPartBytes)) return {};

  TextGatherer gatherer(std::min(entry.uncompressedSize, kMaxMainPartBytes));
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
  return gatherer.take();
}

}  // namespace ostrevo
