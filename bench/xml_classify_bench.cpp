// Throughput of the XML reader's 64-byte block classifiers, each on the same bytes: Word XML
// with English text (ASCII), with Chinese text (three-byte characters), and with characters
// whose second or last byte needs the closer look (E0, ED, EF BF, F0, F4). Blocks start one
// byte apart from the last one's end, as the reader's stops seldom fall on 64 (so none carries
// a character into the next: the carry in is 0), and each is given the three bytes after it.
//
//   xml_classify_bench --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "xml/internal/xml_classify.h"

namespace {

using ostrevo::xml::internal::Masks;

std::string makeXml(const std::vector<std::string>& words) {
  std::mt19937 rng(1);
  std::string s;
  while (s.size() < (256u << 10)) {
    s += "<w:r w:rsidR=\"00A1B2C3\"><w:rPr><w:b/><w:sz w:val=\"24\"/></w:rPr><w:t "
         "xml:space=\"preserve\">";
    for (int i = static_cast<int>(rng() % 12); i >= 0; --i) s += words[rng() % words.size()] + " ";
    s += "</w:t></w:r>";
  }
  return s;
}

const std::string& input(std::int64_t kind) {
  static const std::string kinds[] = {
      makeXml({"the", "report", "of", "quarterly", "figures", "&amp;", "results"}),
      makeXml({"\xE6\x8A\xA5\xE5\x91\x8A", "\xE7\x9A\x84", "\xE5\xAD\xA3\xE5\xBA\xA6",
               "\xE6\x95\xB0\xE5\xAD\x97\xE5\x92\x8C\xE7\xBB\x93\xE6\x9E\x9C"}),
      makeXml({"\xE0\xA4\x85\xE0\xA4\xB8", "\xED\x95\x9C\xEA\xB5\xAD", "\xEF\xBC\x8C",
               "\xF0\x9F\x98\x80", "\xEF\xBF\xBD", "word"}),
  };
  return kinds[kind];
}

template <void (*classify)(const char*, const char*, unsigned, Masks*)>
void run(benchmark::State& state) {
  const std::string& s = input(state.range(0));
  std::size_t bytes = 0;
  for (auto _ : state) {
    unsigned long long sum = 0;
    for (std::size_t at = 0; at + 67 <= s.size(); at += 65) {
      Masks m;
      classify(s.data() + at, s.data() + at + 64, 0, &m);
      sum += m.text ^ m.value ^ m.notName;
    }
    benchmark::DoNotOptimize(sum);
    bytes += s.size() / 65 * 64;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void plain(benchmark::State& state) { run<ostrevo::xml::internal::classifyPlain>(state); }
void sse2(benchmark::State& state) { run<ostrevo::xml::internal::classifySse2>(state); }
void avx2(benchmark::State& state) {
  if (ostrevo::cpu::level() < ostrevo::cpu::Level::kAvx2) {
    state.SkipWithError("no AVX2 here");
    return;
  }
  run<ostrevo::xml::internal::classifyAvx2>(state);
}
void avx512(benchmark::State& state) {
  if (ostrevo::cpu::level() < ostrevo::cpu::Level::kAvx512) {
    state.SkipWithError("no AVX-512 here");
    return;
  }
  run<ostrevo::xml::internal::classifyAvx512>(state);
}

// 0: English, 1: Chinese, 2: characters that need the second look.
BENCHMARK(plain)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(sse2)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(avx2)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(avx512)->Arg(0)->Arg(1)->Arg(2);

}  // namespace

BENCHMARK_MAIN();
