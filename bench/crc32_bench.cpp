// Throughput of the CRC-32 that checks every Word document's main part, by each method, against
// zlib's crc32 on the same bytes, in pieces of the sizes the entry reader hands out.
//
//   crc32_bench --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <random>
#include <string>

#include "cpu/cpu.h"
#include "zip/internal/crc32.h"

namespace {

const std::string& bytes(std::size_t n) {
  static std::string s;
  if (s.size() != n) {
    std::mt19937 rng(1);
    s.resize(n);
    for (char& c : s) c = static_cast<char>(rng());
  }
  return s;
}

void ours(benchmark::State& state) {
  const std::string& s = bytes(static_cast<std::size_t>(state.range(0)));
  std::uint32_t crc = 0;
  for (auto _ : state) {
    crc = ostrevo::zip::internal::crc32Update(crc, s.data(), s.size());
    benchmark::DoNotOptimize(crc);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.size()));
}

// One way alone: the program's held to a processor level (cpu.h), where the processor has
// what the way needs.
template <ostrevo::cpu::Level kMost>
void by(benchmark::State& state) {
  const bool runs = kMost == ostrevo::cpu::Level::kAvx512 ? ostrevo::cpu::wideCarrylessMultiply()
                                                          : ostrevo::cpu::carrylessMultiply();
  if (!runs) {
    state.SkipWithError("this processor cannot run it");
    return;
  }
  const ostrevo::cpu::Limit limit(kMost);
  const std::string& s = bytes(static_cast<std::size_t>(state.range(0)));
  std::uint32_t crc = 0;
  for (auto _ : state) {
    crc = ostrevo::zip::internal::crc32Update(crc, s.data(), s.size());
    benchmark::DoNotOptimize(crc);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.size()));
}
void vpclmul(benchmark::State& state) { by<ostrevo::cpu::Level::kAvx512>(state); }
void pclmul(benchmark::State& state) { by<ostrevo::cpu::Level::kAvx2>(state); }

void zlib(benchmark::State& state) {
  const std::string& s = bytes(static_cast<std::size_t>(state.range(0)));
  uLong crc = 0;
  for (auto _ : state) {
    crc = ::crc32(crc, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size()));
    benchmark::DoNotOptimize(crc);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.size()));
}

// A small piece, the 32 KiB and 128 KiB pieces of inflated and stored data.
// ours is what the program runs: the widest method the processor has.
BENCHMARK(ours)->Arg(1000)->Arg(32 << 10)->Arg(128 << 10);
BENCHMARK(vpclmul)->Arg(1000)->Arg(32 << 10)->Arg(128 << 10);
BENCHMARK(pclmul)->Arg(1000)->Arg(32 << 10)->Arg(128 << 10);
BENCHMARK(zlib)->Arg(1000)->Arg(32 << 10)->Arg(128 << 10);

}  // namespace

BENCHMARK_MAIN();
