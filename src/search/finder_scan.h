// The block loops of Finder. Each instruction set gets a translation unit of its own,
// compiled for that set; this header uses nothing from the standard library, so no
// out-of-line copy of a library function built for a wider set can be shared with code that
// runs on every processor.
#pragma once

#include <cstddef>
#include <cstring>

namespace ostrevo::scan {

struct Pattern {
  const char* bytes;
  const char* fold;            // per byte: 0x20 where a capital matches too, else 0
  const char* splat;           // 4 x 32 bytes: probe1's byte, its fold, probe2's byte, its fold
  std::size_t size;            // at least 1
  std::size_t probe1, probe2;  // offsets of the two bytes that candidates are tested by
  bool folds;
};

struct Found {
  std::size_t offset;
  std::size_t pattern;
};

inline bool matchesAt(const Pattern& pat, const char* p) {
  if (!pat.folds) return std::memcmp(p, pat.bytes, pat.size) == 0;
  for (std::size_t j = 0; j < pat.size; ++j) {
    if (static_cast<char>(p[j] | pat.fold[j]) != pat.bytes[j]) return false;
  }
  return true;
}

// Scans blocks of V::kWidth starting places from *i while every pattern fits at all of them.
// Returns true with *found set at the first match; otherwise leaves *i where blocks ended.
template <typename V>
inline bool scanBlocks(const char* h, std::size_t n, std::size_t* i, const Pattern* pats,
                       std::size_t count, std::size_t longest, Found* found) {
  std::size_t at = *i;
  while (n - at >= V::kWidth - 1 + longest) {
    unsigned any = 0;
    for (std::size_t p = 0; p < count; ++p) any |= V::candidates(h + at, pats[p]);
    while (any != 0) {
      const unsigned bit = static_cast<unsigned>(__builtin_ctz(any));
      for (std::size_t p = 0; p < count; ++p) {
        if ((V::candidates(h + at, pats[p]) >> bit & 1u) != 0 && matchesAt(pats[p], h + at + bit)) {
          found->offset = at + bit;
          found->pattern = p;
          return true;
        }
      }
      any &= any - 1;
    }
    at += V::kWidth;
  }
  *i = at;
  return false;
}

// Up to eight buckets of patterns, pattern p in bucket p % 8, told apart by the first two
// bytes at each starting place: bit b of lo0[x & 15] & hi0[x >> 4] is set when some pattern
// of bucket b may start with byte x, and likewise lo1/hi1 for the second byte (every byte,
// for a pattern of one byte). Each table is 16 bytes, given twice for the two halves of a
// 32-byte register.
struct BucketTables {
  unsigned char lo0[32], hi0[32], lo1[32], hi1[32];
};

inline bool fitsAndMatches(const Pattern& pat, const char* h, std::size_t n, std::size_t at) {
  return pat.size <= n - at && matchesAt(pat, h + at);
}

// Blocks of sixteen places, each pattern tested by its two probe bytes.
bool scanSse2(const char* h, std::size_t n, std::size_t* i, const Pattern* pats, std::size_t count,
              std::size_t longest, Found* found);
// Blocks of 32 places, each pattern tested by its two probe bytes.
bool scanAvx2Pairs(const char* h, std::size_t n, std::size_t* i, const Pattern* pats,
                   std::size_t count, std::size_t longest, Found* found);
// Blocks of 32 places, all patterns tested at once by their first two bytes.
bool scanAvx2(const char* h, std::size_t n, std::size_t* i, const Pattern* pats, std::size_t count,
              const BucketTables& tables, Found* found);
bool haveAvx2();

}  // namespace ostrevo::scan
