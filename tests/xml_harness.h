// What the XML reader's tests and xml_fuzz share: a handler that writes the events down, and a
// reading of a document fed in pieces that says what it came to. Nothing here checks anything or
// needs GoogleTest: the tests judge an outcome with their expectations, the fuzzer (which has no
// GoogleTest) with its own checks, so that both hold the reader to the very same readings.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "xml/xml_reader.h"

namespace ostrevo::test {

// Events as a string: <local> for a start, </local> for an end, and character data in double
// quotes, pieces that follow one another joined (a run may come in any number of pieces).
class XmlRecorder : public xml::Handler {
 public:
  void startElement(std::string_view name) override {
    events += "<" + std::string(name) + ">";
    inText_ = false;
  }
  void endElement(std::string_view name) override {
    events += "</" + std::string(name) + ">";
    inText_ = false;
  }
  void characters(std::string_view text) override {
    if (text.empty()) emptyPieces++;
    if (inText_) {
      events.pop_back();
      events += std::string(text) + "\"";
    } else {
      events += "\"" + std::string(text) + "\"";
    }
    inText_ = true;
  }

  std::string events;
  int emptyPieces = 0;   // the reader promises none
  bool stopped = false;  // set by readXmlInPieces once a call has failed: nothing may follow

 private:
  bool inText_ = false;
};

// What a reading came to: whether every call succeeded, the events, and the reader's error.
// failed is what the reader itself says after the last call, for the caller to hold ok to.
struct XmlOutcome {
  bool ok;
  std::string events;
  std::string error;
  bool failed;
};

// Reads doc with a new reader on the given classifier, telling recorder: fed in pieces ending at
// the given offsets (in order), then the rest, then finished. Every call is made, also after one
// has failed, so that a reader that goes on after its error is caught at it.
inline XmlOutcome readXmlInPieces(XmlRecorder& recorder, std::string_view doc,
                                  const std::vector<std::size_t>& cuts,
                                  xml::Classifier kind = xml::Classifier::kFastest) {
  xml::Reader reader(recorder);
  reader.useClassifier(kind);
  bool ok = true;
  auto took = [&](bool accepted) {
    if (!accepted) {
      ok = false;
      recorder.stopped = true;
    }
  };
  std::size_t from = 0;
  for (const std::size_t cut : cuts) {
    took(reader.feed(doc.substr(from, cut - from)));
    from = cut;
  }
  took(reader.feed(doc.substr(from)));
  took(reader.finish());
  return {ok, recorder.events, reader.error(), reader.failed()};
}

// Cuts after every byte. One byte a piece, no tag, run of tags or text lies whole in a piece,
// so none of the steps that take one at once is ever taken: the plain reading.
inline std::vector<std::size_t> everyByte(std::size_t size) {
  std::vector<std::size_t> cuts;
  for (std::size_t i = 1; i < size; ++i) cuts.push_back(i);
  return cuts;
}

}  // namespace ostrevo::test
