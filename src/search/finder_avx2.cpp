// Compiled with AVX2 enabled; called only where the processor has it.
#include <immintrin.h>

#include "search/finder_scan.h"

namespace ostrevo::scan {
namespace {

// Gives scanBlocks its 32-place step: candidates marks places worth a full compare, which
// matchesAt then settles.
struct Avx2 {
  using Vec = __m256i;
  static constexpr std::size_t kWidth = 32;
  static Vec load(const char* p) { return _mm256_loadu_si256(reinterpret_cast<const Vec*>(p)); }
  static Vec splat(const Pattern& pat, int j) {
    return _mm256_loadu_si256(reinterpret_cast<const Vec*>(pat.splat + 32 * j));
  }
  static unsigned candidates(Vec a, const char* block, const Pattern& pat) {
    // For a 5-byte pattern this reads bytes 4 to 35, hence the loop's demand for 31 + longest
    // bytes left.
    const Vec b = load(block + pat.size - 1);
    // Or-ing in 0x20 turns 'K' (0x4B) into 'k' (0x6B); a zero fold keeps the compare exact.
    const Vec first = _mm256_cmpeq_epi8(_mm256_or_si256(a, splat(pat, 1)), splat(pat, 0));
    const Vec last = _mm256_cmpeq_epi8(_mm256_or_si256(b, splat(pat, 3)), splat(pat, 2));
    // Bit k stands for starting place k, so the lowest set bit is the earliest candidate.
    return static_cast<unsigned>(_mm256_movemask_epi8(_mm256_and_si256(first, last)));
  }
};

}  // namespace

bool scanAvx2(const char* h, std::size_t n, std::size_t* i, const Pattern* pats, std::size_t count,
              std::size_t longest, Found* found) {
  return scanBlocks<Avx2>(h, n, i, pats, count, longest, found);
}

}  // namespace ostrevo::scan
