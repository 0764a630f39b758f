// Throughput of lower-casing, which runs over every byte of every file searched. memcpy of
// the same bytes is the floor to compare with.
//
//   text_bench --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>

#include "text/case.h"
#include "text/utf8.h"

namespace {

using ostrevo::text::appendUtf8;

constexpr std::size_t kSize = 2 << 20;  // what the search reads of a plain-text file

// English-like prose with capitals, digits and line breaks.
std::string asciiText() {
  static const char* const words[] = {"The", "search", "PASS",    "reads",    "Every", "file",
                                      "and", "2024",   "matches", "Keywords", "in",    "UTF-8"};
  std::mt19937 rng(1);
  std::string s;
  while (s.size() < kSize) {
    s += words[rng() % std::size(words)];
    s += rng() % 12 == 0 ? '\n' : ' ';
  }
  s.resize(kSize);
  return s;
}

// CJK ideographs with an occasional full-width comma or full stop.
std::string chineseText() {
  std::mt19937 rng(2);
  std::string s;
  while (s.size() + 4 < kSize) {
    const auto r = static_cast<unsigned>(rng() % 40);
    appendUtf8(s, r == 0   ? U'\uFF0C'
                  : r == 1 ? U'\u3002'
                           : static_cast<char32_t>(U'\u4E00' + rng() % 0x5000));
  }
  return s;
}

// French-like prose: ASCII with the odd accented letter, some of them capitals.
std::string latinText() {
  static const char* const words[] = {"Le",   "fichier", "était", "déjà", "À",     "la",
                                      "MAIN", "des",     "gens",  "Été",  "chez",  "nous",
                                      "et",   "Ça",      "que",   "très", "Année", "un"};
  std::mt19937 rng(4);
  std::string s;
  while (s.size() + 32 < kSize) {
    s += words[rng() % std::size(words)];
    s += rng() % 12 == 0 ? ".\n" : " ";
  }
  return s;
}

// Words picked at random from six scripts, so that the kind of each next character is as
// hard to predict as it gets: a worst case rather than a typical file.
std::string mixedText() {
  static const char* const words[] = {"Report", "ÉTÉ",  "naïve",   "Straße",   "ΑΘΗΝΑ", "Москва",
                                      "中文",   "文件", "KEYWORD", "résumé",   "data",  "İzmir",
                                      "the",    "and",  "of",      "Übersicht"};
  std::mt19937 rng(3);
  std::string s;
  while (s.size() + 32 < kSize) {
    s += words[rng() % std::size(words)];
    s += ' ';
  }
  return s;
}

void lowerBench(benchmark::State& state, const std::string& text) {
  std::string out;
  for (auto _ : state) {
    ostrevo::text::toLowerInto(text, out);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void copyBench(benchmark::State& state, const std::string& text) {
  std::string out(text.size(), '\0');
  for (auto _ : state) {
    std::memcpy(out.data(), text.data(), text.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

const std::string& ascii() {
  static const std::string s = asciiText();
  return s;
}
const std::string& chinese() {
  static const std::string s = chineseText();
  return s;
}
const std::string& latin() {
  static const std::string s = latinText();
  return s;
}
const std::string& mixed() {
  static const std::string s = mixedText();
  return s;
}

void BM_ToLowerAscii(benchmark::State& s) { lowerBench(s, ascii()); }
void BM_ToLowerChinese(benchmark::State& s) { lowerBench(s, chinese()); }
void BM_ToLowerLatin(benchmark::State& s) { lowerBench(s, latin()); }
void BM_ToLowerMixed(benchmark::State& s) { lowerBench(s, mixed()); }

// A new string per call, as toLower makes: adds an allocation and its first touch.
void BM_ToLowerAsciiFresh(benchmark::State& state) {
  for (auto _ : state) {
    std::string out = ostrevo::text::toLower(ascii());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * ascii().size()));
}
void BM_MemcpyFloor(benchmark::State& s) { copyBench(s, ascii()); }

BENCHMARK(BM_MemcpyFloor);
BENCHMARK(BM_ToLowerAscii);
BENCHMARK(BM_ToLowerChinese);
BENCHMARK(BM_ToLowerLatin);
BENCHMARK(BM_ToLowerMixed);
BENCHMARK(BM_ToLowerAsciiFresh);

}  // namespace

BENCHMARK_MAIN();
