/*
 * Supplies the 16-byte vector operations with which scanBlocks tests sixteen starting places per
 * step, leaving the confirmation of candidates, the allowance and the final position to that
 * shared loop.
 */
#include <emmintrin.h>

#include "match/internal/finder_scan.h"

namespace ostrevo::match::internal {
namespace {

struct Sse2 {
  using Vec = __m128i;
  static constexpr std::size_t kWidth = 16;
  static Vec load(const char* p) { return _mm_loadu_si128(reinterpret_cast<const Vec*>(p)); }
  static Vec splat(const Pattern& pat, int j) {
    // The stride stays 32 although 16 bytes are read, because each of the four splats fills 32
    // bytes.
    return _mm_loadu_si128(reinterpret_cast<const Vec*>(pat.splat + std::ptrdiff_t{32} * j));
  }
  // Bit i set where the pattern's two probe bytes both stand for starting place i.
  static unsigned candidates(const char* block, const Pattern& pat) {
    const Vec a = load(block + pat.probe1);
    const Vec b = load(block + pat.probe2);
    const Vec first = _mm_cmpeq_epi8(_mm_or_si128(a, splat(pat, 1)), splat(pat, 0));
    const Vec second = _mm_cmpeq_epi8(_mm_or_si128(b, splat(pat, 3)), splat(pat, 2));
    // Only the low 16 bits can be set, one per starting place.
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(first, second)));
  }
};

}  // namespace

bool scanSse2(const char* h, std::size_t n, std::size_t* i, const Pattern* pats, std::size_t count,
              std::size_t longest, Allowance& allowance, Found* found) {
  return scanBlocks<Sse2, kMaxBlockPatterns>(h, n, i, pats, count, longest, allowance, found);
}

}  // namespace ostrevo::match::internal
