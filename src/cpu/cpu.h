// What the processor can run, found in one place for the whole program: the finder, the XML
// classifier and the CRC-32 each pick their code by it. And the one switch that holds the
// program to less, so that tests, fuzzers and benchmarks prove and time every path on one
// machine.
#pragma once

#include <cstdint>

namespace ostrevo::cpu {

// The widths of vector code the program has, narrowest first, each level's code able to use
// that of the levels below it:
//  - kScalar: none, a byte or a word at a time (the definitions the vector code is held to;
//    the finder, which has none, keeps SSE2);
//  - kSse2: 128-bit registers, which every x86-64 processor has;
//  - kAvx2: 256-bit registers;
//  - kAvx512: 512-bit registers, AVX-512 F and BW, where the system saves them on a switch.
enum class Level : std::uint8_t { kScalar, kSse2, kAvx2, kAvx512 };

// The widest level this processor runs, held to the limit that limitTo() set. The processor
// is asked once.
Level level();
// Carry-less multiplication on 128-bit registers (PCLMULQDQ): at level kSse2 and up, where the
// processor has it.
bool carrylessMultiply();
// And on 512-bit registers (VPCLMULQDQ): at level kAvx512, where the processor has it.
bool wideCarrylessMultiply();

// From now on, what the functions above tell is held to `most` (kAvx512: no limit). For tests,
// fuzzers and benchmarks, between searches: code that chose its path before (a reader or a
// finder made earlier) keeps it.
void limitTo(Level most);

// limitTo() for a scope: at its end the limit before it holds again.
class Limit {
 public:
  explicit Limit(Level most);
  ~Limit();
  Limit(const Limit&) = delete;
  Limit& operator=(const Limit&) = delete;

 private:
  Level before_;
};

}  // namespace ostrevo::cpu
