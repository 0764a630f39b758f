// libFuzzer target for the XML reader.
//
// The first byte chooses how the rest is cut into pieces. The document is read whole, in those
// pieces and one byte a piece with the fastest block classifier, and whole with the AVX2 one, the
// SSE2 one and the plain byte-by-byte definition; all readings must agree on every event, the
// verdict and the error, and the handler checks what must hold of any reading: start and end events
// balanced and matching, one root, character data only inside it and always valid UTF-8, nothing
// after an error. Every 64-byte window of the input (with the three bytes after it) is also
// classified by each classifier, with each carry in, which must give the plain one's masks and
// carry out.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "../xml_harness.h"
#include "xml/internal/xml_classify.h"
#include "xml/xml_reader.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

bool validUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    int len = b < 0x80                 ? 1
              : b >= 0xC2 && b <= 0xDF ? 2
              : b >= 0xE0 && b <= 0xEF ? 3
              : b >= 0xF0 && b <= 0xF4 ? 4
                                       : 0;
    if (len == 0 || i + len > s.size()) return false;
    for (int k = 1; k < len; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += static_cast<std::size_t>(len);
  }
  return true;
}

// Writes the events down as the XML tests do, checking as they come what must hold of any
// reading (above).
class Checker : public ostrevo::test::XmlRecorder {
 public:
  void startElement(std::string_view name) override {
    check(!stopped);
    check(!(roots > 0 && open_.empty()));  // a single root
    if (open_.empty()) ++roots;
    open_.emplace_back(name);
    XmlRecorder::startElement(name);
  }
  void endElement(std::string_view name) override {
    check(!stopped);
    check(!open_.empty() && open_.back() == name);
    open_.pop_back();
    XmlRecorder::endElement(name);
  }
  void characters(std::string_view text) override {
    check(!stopped);
    check(!text.empty() && !open_.empty());
    check(validUtf8(text));
    XmlRecorder::characters(text);
  }

  bool balanced() const { return open_.empty() && roots == 1; }

  int roots = 0;

 private:
  std::vector<std::string> open_;
};

using Outcome = ostrevo::test::XmlOutcome;

Outcome read(std::string_view doc, const std::vector<std::size_t>& cuts,
             ostrevo::cpu::Level most = ostrevo::cpu::Level::kAvx512) {
  Checker checker;
  Outcome out = ostrevo::test::readXmlInPieces(checker, doc, cuts, most);
  check(out.ok == !out.failed);
  check(out.ok == out.error.empty());
  if (out.ok) check(checker.balanced());
  return out;
}

void sameMasks(std::string_view doc) {
  using namespace ostrevo::xml::internal;
  // Near the end, padded with NULs as the Scanner pads the last bytes.
  for (std::size_t at = 0; at < doc.size(); at += 7) {
    char padded[67] = {};
    const char* block = doc.data() + at;
    if (doc.size() - at < sizeof padded) {
      std::copy(doc.begin() + static_cast<std::ptrdiff_t>(at), doc.end(), padded);
      block = padded;
    }
    for (unsigned carry = 0; carry <= 3; ++carry) {
      Masks plain;
      classifyPlain(block, block + 64, carry, &plain);
      for (const ostrevo::test::VectorClassifier& tier : ostrevo::test::kVectorClassifiers) {
        if (!tier.available()) continue;
        Masks vector;
        tier.classify(block, block + 64, carry, &vector);
        check(plain == vector);
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view doc(reinterpret_cast<const char*>(data) + 1, size - 1);
  // Up to 15 cuts from a small generator seeded by the first byte; a seed of 0 cuts after every
  // byte, which carries every tag to the next piece and drives every other token through its
  // resumable path.
  std::vector<std::size_t> cuts;
  if (data[0] == 0) {
    cuts = ostrevo::test::everyByte(doc.size());
  } else if (!doc.empty()) {
    std::uint32_t x = data[0];
    const int count = data[0] & 15;
    for (int i = 0; i < count; ++i) {
      x = x * 1103515245u + 12345u;
      cuts.push_back((x >> 8) % (doc.size() + 1));
    }
    std::sort(cuts.begin(), cuts.end());
  }
  // One byte a piece is the plain definition: no run of tags or text lies whole in a piece, so
  // the steps that take one at once never do.
  const std::vector<std::size_t> everyByte = ostrevo::test::everyByte(doc.size());
  const Outcome whole = read(doc, {});
  // The whole document with each narrower classifier (the processor held to each level in turn;
  // a level it lacks gives way to the next narrower one).
  using ostrevo::cpu::Level;
  for (const Outcome& other : {read(doc, cuts), read(doc, everyByte), read(doc, {}, Level::kAvx2),
                               read(doc, {}, Level::kSse2), read(doc, {}, Level::kScalar)}) {
    check(whole.ok == other.ok);
    check(whole.events == other.events);
    check(whole.error == other.error);
  }
  sameMasks(doc);
  return 0;
}
