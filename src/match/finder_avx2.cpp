// Compiled with AVX2 enabled; called only where the processor has it.
#include <immintrin.h>

#include "match/internal/finder_scan.h"

namespace ostrevo::match::internal {
namespace {

// An unaligned load, as BucketTables promises no alignment. Both halves must hold the same 16
// entries, because the byte shuffle looks up within each 128-bit half.
__m256i table(const unsigned char* t) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t));
}

// Per byte of v, the buckets whose patterns may have that byte there.
__m256i buckets(__m256i v, __m256i lo, __m256i hi) {
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i low = _mm256_and_si256(v, nibble);
  // The shift works on 16-bit units, so bits of the neighbouring byte slide in and the mask must
  // drop them: in 0x6261 the low byte 0x61 becomes 0x26, then 6.
  const __m256i high = _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble);
  return _mm256_and_si256(_mm256_shuffle_epi8(lo, low), _mm256_shuffle_epi8(hi, high));
}

}  // namespace

bool scanAvx2Nibbles(const char* h, std::size_t n, std::size_t* i, const Pattern* pats,
                     std::size_t count, const BucketTables& tables, Allowance& allowance,
                     Found* found) {
  const __m256i lo0 = table(tables.lo0), hi0 = table(tables.hi0);
  const __m256i lo1 = table(tables.lo1), hi1 = table(tables.hi1);
  const __m256i zero = _mm256_setzero_si256();
  alignas(32) unsigned char bucketsAt[32];
  std::size_t at = *i;
  // The second load ends at h[at + 32], hence 33 bytes. *i must not exceed n on entry, or the
  // unsigned difference wraps.
  while (n - at >= 33) {  // both loads fit
    const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + at));
    const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + at + 1));
    const __m256i both = _mm256_and_si256(buckets(v0, lo0, hi0), buckets(v1, lo1, hi1));
    unsigned mask = ~static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(both, zero)));
    if (mask != 0) {
      _mm256_store_si256(reinterpret_cast<__m256i*>(bucketsAt), both);
      do {
        const unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
        const unsigned inBuckets = bucketsAt[bit];
        for (std::size_t p = 0; p < count; ++p) {
          // A bucket bit is only a hint, since patterns 1 and 9 share bucket 1. The size test
          // keeps compare inside the text, as the loop vouches for 33 bytes and not for a whole
          // pattern.
          if ((inBuckets >> (p % 8) & 1u) == 0 || pats[p].size > n - at - bit) continue;
          const Compared c = compare(pats, p, h, at + bit, at, allowance, i, found);
          if (c != Compared::kDiffers) return c == Compared::kMatched;
        }
        mask &= mask - 1;
      } while (mask != 0);
    }
    at += 32;
  }
  *i = at;
  // Starting places from *i on are still untested here.
  return false;
}

}  // namespace ostrevo::match::internal

namespace ostrevo::match::internal {
namespace {

struct Avx2 {
  using Vec = __m256i;
  static constexpr std::size_t kWidth = 32;
  static Vec load(const char* p) { return _mm256_loadu_si256(reinterpret_cast<const Vec*>(p)); }
  static Vec splat(const Pattern& pat, int j) {
    return _mm256_loadu_si256(reinterpret_cast<const Vec*>(pat.splat + std::ptrdiff_t{32} * j));
  }
  static unsigned candidates(const char* block, const Pattern& pat) {
    // Loading at the probe's offset puts the byte that belongs to starting place i in lane i, so
    // the two results can be ANDed lane by lane.
    const Vec a = load(block + pat.probe1);
    const Vec b = load(block + pat.probe2);
    // With fold 0x20 a text 'K' (0x4B) becomes 0x6B and equals 'k'; fold 0 compares exactly.
    const Vec first = _mm256_cmpeq_epi8(_mm256_or_si256(a, splat(pat, 1)), splat(pat, 0));
    const Vec second = _mm256_cmpeq_epi8(_mm256_or_si256(b, splat(pat, 3)), splat(pat, 2));
    return static_cast<unsigned>(_mm256_movemask_epi8(_mm256_and_si256(first, second)));
  }
};

}  // namespace

bool scanAvx2Pairs(const char* h, std::size_t n, std::size_t* i, const Pattern* pats,
                   std::size_t count, std::size_t longest, Allowance& allowance, Found* found) {
  // count must not exceed kMaxBlockPatterns, the size of the mask array in scanBlocks.
  return scanBlocks<Avx2, kMaxBlockPatterns>(h, n, i, pats, count, longest, allowance, found);
}

}  // namespace ostrevo::match::internal
