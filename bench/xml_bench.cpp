// Throughput of the XML reader on Word main parts, side by side with expat.
//
// Not part of the CMake build (it links expat, which only the differential test may use);
// bench/xml_bench.sh builds it, extracts the main parts of each writer's documents and runs it:
//   xml_bench [--runs N] [--mb MEGABYTES] [--ours-only | --word-only] [--cpu-time]
//             [--classifier avx512|avx2|sse2|plain] [WRITER=DIR ...]
// "ours" is the reader with a Handler counting what it reports, as expat's handlers do; "word"
// is the same reader as the Word path runs it, gathering the text of the parts.
// --ours-only times our readers alone (no expat), for profiling them; --word-only the Word
// path's alone. --cpu-time times by the processor time the thread used instead of the wall
// clock: steadier on a shared machine, where the wall clock also counts the time other programs
// had the processor. --classifier picks the block classifier our readers use (the fastest the
// processor has by default): avx2 shows what a processor without AVX-512 gets.
// Each WRITER=DIR names the main parts (*.xml) one writer made; the synthetic document below
// is measured too. Per writer, one run reads all its parts once; the figures are medians.
//
// The synthetic document imitates what Word writes into word/document.xml: paragraphs of runs, each
// run with its properties, rsid attributes everywhere, text mostly short English and Chinese
// phrases with a few references, bookmarks and proofing marks between runs. It is made from a
// fixed seed, so every run measures the same bytes. Both readers get it in 64 KiB pieces, as
// the ZIP reader hands them out, and only count what they report.
#include <expat.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cpu/cpu.h"
#include "docx/internal/docx_text.h"
#include "xml/xml_direct_reader.h"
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

// The reader as the Word path runs it: with the text gatherer called in line, and the memo of
// runs of tags kept from one part to the next as it is from one document to the next. Each
// timed run starts with an empty memo, as a search does.
using WordReader = ostrevo::xml::DirectReader<ostrevo::docx::internal::TextGatherer>;
std::unique_ptr<WordReader::Memo> wordMemo;
ostrevo::docx::internal::TextBuffer wordText;

bool runWord(const std::string& doc, Counts* counts) {
  wordText.clear();
  wordText.reserve(doc.size() + 1);
  ostrevo::docx::internal::TextGatherer gatherer(wordText);
  WordReader reader(gatherer, *wordMemo);
  for (std::size_t at = 0; at < doc.size(); at += kPiece) {
    if (!reader.feed(std::string_view(doc).substr(at, kPiece))) return false;
  }
  if (!reader.finish()) return false;
  gatherer.finish();
  counts->textBytes = wordText.size();
  return true;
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

using ReadFn = bool (*)(const std::string&, Counts*);

bool cpuTime = false;

double now() {
  if (!cpuTime) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Reads every document once; the time it took.
double seconds(ReadFn read, const std::vector<std::string>& docs, Counts* total) {
  *total = Counts{};
  wordMemo = std::make_unique<WordReader::Memo>();
  const double t0 = now();
  for (const std::string& doc : docs) {
    Counts c;
    if (!read(doc, &c)) {
      std::fprintf(stderr, "a reader refused a document\n");
      std::exit(1);
    }
    total->events += c.events;
    total->textBytes += c.textBytes;
  }
  return now() - t0;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Writer {
  std::string name;
  std::vector<std::string> docs;
};

std::vector<std::string> readParts(const std::string& dir) {
  std::vector<std::filesystem::path> paths;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (e.path().extension() == ".xml") paths.push_back(e.path());
  }
  std::sort(paths.begin(), paths.end());
  std::vector<std::string> docs;
  for (const auto& path : paths) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    docs.push_back(s.str());
  }
  return docs;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t megabytes = 20;
  int runs = 9;
  bool oursOnly = false;
  bool wordOnly = false;
  std::vector<Writer> writers;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--runs" && i + 1 < argc) {
      runs = std::atoi(argv[++i]);
    } else if (arg == "--cpu-time") {
      cpuTime = true;
    } else if (arg == "--ours-only") {
      oursOnly = true;
    } else if (arg == "--word-only") {
      oursOnly = wordOnly = true;
    } else if (arg == "--classifier" && i + 1 < argc) {
      // Both of our readers classify with the widest vector code the processor has, unless
      // held to less.
      const std::string kind = argv[++i];
      using ostrevo::cpu::Level;
      ostrevo::cpu::limitTo(kind == "avx512" ? Level::kAvx512
                            : kind == "avx2" ? Level::kAvx2
                            : kind == "sse2" ? Level::kSse2
                                             : Level::kScalar);
    } else if (arg == "--mb" && i + 1 < argc) {
      megabytes = std::strtoul(argv[++i], nullptr, 10);
    } else if (const std::size_t eq = arg.find('='); eq != std::string::npos) {
      writers.push_back({arg.substr(0, eq), readParts(arg.substr(eq + 1))});
    } else {
      std::fprintf(stderr,
                   "usage: xml_bench [--runs N] [--mb MEGABYTES] [--ours-only | --word-only] "
                   "[--cpu-time] [--classifier avx512|avx2|sse2|plain] [WRITER=DIR ...]\n");
      return 2;
    }
  }
  writers.push_back({"synthetic", {makeDocument(megabytes * 1000 * 1000)}});

  std::printf("%d runs each, interleaved, 64 KiB pieces; MB/s from the median run%s\n", runs,
              cpuTime ? ", by processor time" : "");
  std::printf("%-11s %6s %9s %10s %10s %10s %10s %10s %10s %8s\n", "writer", "parts", "MB",
              "ours ms", "ours MB/s", "word ms", "word MB/s", "expat ms", "expat MB/s", "ratio");
  for (const Writer& w : writers) {
    std::size_t bytes = 0;
    for (const std::string& d : w.docs) bytes += d.size();
    const double mb = static_cast<double>(bytes) / 1e6;
    std::vector<double> ours, word, expat;
    Counts oursCounts, wordCounts, expatCounts;
    // Interleaved, so that both see the same state of a shared machine.
    for (int i = 0; i < runs; ++i) {
      ours.push_back(wordOnly ? 0.0 : seconds(runOurs, w.docs, &oursCounts));
      word.push_back(seconds(runWord, w.docs, &wordCounts));
      if (!oursOnly) expat.push_back(seconds(runExpat, w.docs, &expatCounts));
    }
    if (wordOnly) {
      std::printf("%-11s %6zu %9.1f %10s %10s %10.2f %10.0f\n", w.name.c_str(), w.docs.size(), mb,
                  "-", "-", median(word) * 1e3, mb / median(word));
      continue;
    }
    if (oursOnly) {
      std::printf("%-11s %6zu %9.1f %10.2f %10.0f %10.2f %10.0f\n", w.name.c_str(), w.docs.size(),
                  mb, median(ours) * 1e3, mb / median(ours), median(word) * 1e3, mb / median(word));
      continue;
    }
    if (oursCounts.textBytes != expatCounts.textBytes) {
      std::fprintf(stderr, "%s: the readers report different amounts of text\n", w.name.c_str());
      return 1;
    }
    const double oursMbs = mb / median(ours);
    const double expatMbs = mb / median(expat);
    std::printf("%-11s %6zu %9.1f %10.2f %10.0f %10.2f %10.0f %10.2f %10.0f %7.2fx\n",
                w.name.c_str(), w.docs.size(), mb, median(ours) * 1e3, oursMbs, median(word) * 1e3,
                mb / median(word), median(expat) * 1e3, expatMbs, oursMbs / expatMbs);
  }
  return 0;
}
