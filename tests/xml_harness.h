// What the XML tests and xml_fuzz share: a handler that writes the events down, a reading of a
// document fed in pieces that says what it came to, and the table of vector block classifiers
// held to the plain one. Nothing here checks anything or needs GoogleTest: the tests judge an
// outcome with their expectations, the fuzzer (which has no GoogleTest) with its own checks, so
// that both hold the reader to the very same readings.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cpu/cpu.h"
#include "xml/internal/xml_classify.h"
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

// Reads doc with a new reader, its classifier held to the processor level `most`, telling recorder:
// fed in pieces ending at the given offsets (in order), then the rest, then finished. Every call is
// made, also after one has failed, so that a reader that goes on after its error is caught at it.
inline XmlOutcome readXmlInPieces(XmlRecorder& recorder, std::string_view doc,
                                  const std::vector<std::size_t>& cuts,
                                  cpu::Level most = cpu::Level::kAvx512) {
  const cpu::Limit limit(most);
  xml::Reader reader(recorder);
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

// The vector block classifiers, each with whether this processor can run it.
struct VectorClassifier {
  const char* name;
  void (*classify)(const char*, const char*, unsigned, xml::internal::Masks*);
  bool (*available)();
};

inline constexpr VectorClassifier kVectorClassifiers[] = {
    {"Sse2", xml::internal::classifySse2, [] { return true; }},
    {"Avx2", xml::internal::classifyAvx2, [] { return cpu::level() >= cpu::Level::kAvx2; }},
    {"Avx512", xml::internal::classifyAvx512, [] { return cpu::level() >= cpu::Level::kAvx512; }},
};

// How GoogleTest shows one in its messages.
inline void PrintTo(const VectorClassifier& tier, std::ostream* out) { *out << tier.name; }

}  // namespace ostrevo::test
