// The text of a Word document by its plain definition, for the tests and docx_fuzz to hold
// readDocx to. The main part is inflated whole (the same entry, at most the same 32 MiB), read
// by xml::Reader in one piece, and its events gathered with a stack of the open elements'
// names: the character data whose innermost open element is a "t" with no other "t" open, a
// line feed where a paragraph outside any "t" ends and before one (outside any "t") that starts
// when the last paragraph to start has not ended, and nothing of a "t" that never ends. readDocx
// reads the data piece by piece as it is inflated, through the reader's state machine made for its
// own gatherer (xml::DirectReader), where this one calls through the virtual Handler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "xml/xml_reader.h"
#include "zip/source.h"
#include "zip/zip_reader.h"

namespace ostrevo::test {

class ReferenceGatherer : public xml::Handler {
 public:
  void startElement(std::string_view name) override {
    if (textOpen_ == 0) {
      if (name == "p") {
        if (inParagraph_) text += '\n';
        inParagraph_ = true;
      } else if (name == "t") {
        textStart_ = text.size();
      }
    }
    if (name == "t") ++textOpen_;
    open_.emplace_back(name);
  }
  void endElement(std::string_view name) override {
    open_.pop_back();
    if (name == "t") {
      --textOpen_;
    } else if (textOpen_ == 0 && name == "p") {
      inParagraph_ = false;
      text += '\n';
    }
  }
  void characters(std::string_view s) override {
    if (!open_.empty() && open_.back() == "t" && textOpen_ == 1) text += s;
  }
  // The document ended, soundly or not: a "t" still open adds nothing.
  void finish() {
    if (textOpen_ > 0) text.resize(textStart_);
  }

  std::string text;

 private:
  std::vector<std::string> open_;
  std::size_t textOpen_ = 0;  // "t" elements open
  bool inParagraph_ = false;
  std::size_t textStart_ = 0;
};

inline std::string referenceDocxText(const zip::Source& source) {
  zip::Archive archive;
  zip::Entry entry;
  if (!archive.open(source) || !archive.findFirst("word/document.xml", entry)) return {};
  zip::EntryReader data;
  if (!data.open(archive, entry, std::uint64_t{32} << 20)) return {};
  std::string xml;
  std::string_view piece;
  zip::EntryReader::Status status;
  while ((status = data.read(piece)) == zip::EntryReader::Status::kData) xml += piece;
  ReferenceGatherer gatherer;
  xml::Reader reader(gatherer);
  if (reader.feed(xml) && status == zip::EntryReader::Status::kEnd) reader.finish();
  gatherer.finish();
  return gatherer.text;
}

}  // namespace ostrevo::test
