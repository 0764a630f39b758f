// Throughput of the XML reader on a synthetic Word main part, side by side with expat.
//
// Not part of the CMake build (it links expat, which only the differential test may use);
// build and run it by hand:
//   c++ -O3 -DNDEBUG -std=c++20 -I src bench/xml_bench.cpp src/xml/*.cpp -lexpat -o /tmp/xml_bench
//   /tmp/xml_bench [megabytes, default 20] [runs, default 9]
//
// The document imitates what Word writes into word/document.xml: paragraphs of runs, each run
// with its properties, rsid attributes everywhere, text mostly short English and Chinese
// phrases with a few references, bookmarks and proofing marks between runs. It is made from a
// fixed seed, so every run measures the same bytes. Both readers get it in 64 KiB pieces, as
// the ZIP reader hands them out, and only count what they report.
#include <expat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "xml/xml_reader.h"

namespace {

class Rng {
 public:
  explicit Rng(std::uint64_t seed) : s_(seed) {}
  std::uint32_t next() {
    s_ = s_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(s_ >> 33);
  }
  std::uint32_t below(std::uint32_t n) { return next() % n; }

 private:
  std::uint64_t s_;
};

std::string rsid(Rng& rng) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string s = "00";
  for (int i = 0; i < 6; ++i) s += kHex[rng.below(16)];
  return s;
}

std::string makeDocument(std::size_t size) {
  static const char* const kWords[] = {
      "the",
      "report",
      "budget",
      "quarterly",
      "revenue",
      "of",
      "and",
      "meeting",
      "project",
      "summary",
      "analysis",
      "market",
      "we",
      "will",
      "review",
      "\xE6\x8A\xA5\xE5\x91\x8A",                          // 报告
      "\xE9\xA2\x84\xE7\xAE\x97",                          // 预算
      "\xE4\xBC\x9A\xE8\xAE\xAE\xE7\xBA\xAA\xE8\xA6\x81",  // 会议纪要
      "R&amp;D",
      "&lt;draft&gt;",
      "2024",
  };
  const std::size_t kWordCount = sizeof kWords / sizeof kWords[0];
  Rng rng(1);
  std::string d =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
      "<w:document "
      "xmlns:wpc=\"http://example.com/wpc\" "
      "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
      "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
      "xmlns:w14=\"http://example.com/w14\" "
      "mc:Ignorable=\"w14 wp14\"><w:body>";
  while (d.size() < size) {
    d += "<w:p w:rsidR=\"" + rsid(rng) + "\" w:rsidRDefault=\"" + rsid(rng) + "\" w:rsidP=\"" +
         rsid(rng) + "\" w14:paraId=\"" + rsid(rng) + "\" w14:textId=\"77777777\">";
    d += "<w:pPr><w:pStyle w:val=\"Normal\"/><w:spacing w:after=\"120\" w:line=\"276\" "
         "w:lineRule=\"auto\"/><w:rPr><w:lang w:eastAsia=\"zh-CN\"/></w:rPr></w:pPr>";
    const std::uint32_t runs = 1 + rng.below(6);
    for (std::uint32_t r = 0; r < runs; ++r) {
      if (rng.below(8) == 0) d += "<w:proofErr w:type=\"spellStart\"/>";
      if (rng.below(20) == 0) {
        d += "<w:bookmarkStart w:id=\"0\" w:name=\"_GoBack\"/><w:bookmarkEnd w:id=\"0\"/>";
      }
      d += "<w:r w:rsidRPr=\"" + rsid(rng) + "\"><w:rPr>";
      d += "<w:rFonts w:ascii=\"Calibri\" w:hAnsi=\"Calibri\" "
           "w:eastAsia=\"\xE5\xAE\x8B\xE4\xBD\x93\"/>";
      if (rng.below(3) == 0) d += "<w:b/><w:bCs/>";
      d += "<w:sz w:val=\"24\"/><w:szCs w:val=\"24\"/><w:lang w:val=\"en-US\" "
           "w:eastAsia=\"zh-CN\"/></w:rPr>";
      if (rng.below(10) == 0) d += "<w:tab/>";
      d += "<w:t xml:space=\"preserve\">";
      const std::uint32_t words = 1 + rng.below(12);
      for (std::uint32_t w = 0; w < words; ++w) {
        if (w > 0) d += ' ';
        d += kWords[rng.below(static_cast<std::uint32_t>(kWordCount))];
      }
      d += "</w:t></w:r>";
    }
    d += "</w:p>";
  }
  d += "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr></w:body></w:document>";
  return d;
}

constexpr std::size_t kPiece = 64 * 1024;

struct Counts {
  std::uint64_t events = 0;
  std::uint64_t textBytes = 0;
};

class Counter : public ostrevo::xml::Handler {
 public:
  void startElement(std::string_view) override { ++counts.events; }
  void endElement(std::string_view) override { ++counts.events; }
  void characters(std::string_view t) override {
    ++counts.events;
    counts.textBytes += t.size();
  }
  Counts counts;
};

bool runOurs(const std::string& doc, Counts* counts) {
  Counter counter;
  ostrevo::xml::Reader reader(counter);
  for (std::size_t at = 0; at < doc.size(); at += kPiece) {
    if (!reader.feed(std::string_view(doc).substr(at, kPiece))) return false;
  }
  *counts = counter.counts;
  return reader.finish();
}

bool runExpat(const std::string& doc, Counts* counts) {
  XML_Parser parser = XML_ParserCreate(nullptr);
  Counts c;
  XML_SetUserData(parser, &c);
  XML_SetElementHandler(
      parser, [](void* u, const XML_Char*, const XML_Char**) { ++static_cast<Counts*>(u)->events; },
      [](void* u, const XML_Char*) { ++static_cast<Counts*>(u)->events; });
  XML_SetCharacterDataHandler(parser, [](void* u, const XML_Char*, int len) {
    ++static_cast<Counts*>(u)->events;
    static_cast<Counts*>(u)->textBytes += static_cast<std::uint64_t>(len);
  });
  bool ok = true;
  for (std::size_t at = 0; at < doc.size() && ok; at += kPiece) {
    const std::size_t n = std::min(kPiece, doc.size() - at);
    ok = XML_Parse(parser, doc.data() + at, static_cast<int>(n), 0) == XML_STATUS_OK;
  }
  ok = ok && XML_Parse(parser, nullptr, 0, 1) == XML_STATUS_OK;
  XML_ParserFree(parser);
  *counts = c;
  return ok;
}

double seconds(bool (*read)(const std::string&, Counts*), const std::string& doc, Counts* counts) {
  const auto t0 = std::chrono::steady_clock::now();
  if (!read(doc, counts)) {
    std::fprintf(stderr, "a reader refused the document\n");
    std::exit(1);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 20;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 9;
  const std::string doc = makeDocument(megabytes * 1000 * 1000);
  const double mb = static_cast<double>(doc.size()) / 1e6;

  std::vector<double> ours, expat;
  Counts oursCounts, expatCounts;
  // Interleaved, so that both see the same state of a shared machine.
  for (int i = 0; i < runs; ++i) {
    ours.push_back(seconds(runOurs, doc, &oursCounts));
    expat.push_back(seconds(runExpat, doc, &expatCounts));
  }
  const double oursMbs = mb / median(ours);
  const double expatMbs = mb / median(expat);
  std::printf("document: %.1f MB, %d runs each, 64 KiB pieces\n", mb, runs);
  std::printf("%-8s %10s %10s %12s %12s\n", "reader", "median ms", "MB/s", "events", "text bytes");
  std::printf("%-8s %10.1f %10.0f %12llu %12llu\n", "ours", median(ours) * 1e3, oursMbs,
              static_cast<unsigned long long>(oursCounts.events),
              static_cast<unsigned long long>(oursCounts.textBytes));
  std::printf("%-8s %10.1f %10.0f %12llu %12llu\n", "expat", median(expat) * 1e3, expatMbs,
              static_cast<unsigned long long>(expatCounts.events),
              static_cast<unsigned long long>(expatCounts.textBytes));
  std::printf("ours / expat speed: %.2fx\n", oursMbs / expatMbs);
  return 0;
}
