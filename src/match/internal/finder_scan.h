// The block loops of Finder. Each instruction set gets a translation unit of its own,
// compiled for that set; this header uses nothing from the standard library, and its helpers
// are local to each unit that includes it, so no out-of-line copy of a function built for a
// wider set can be shared with code that runs on every processor.
//
// A loop looks at a block of starting places at a time, finds the candidates among them by a
// test of two bytes, and compares each candidate with the pattern. Comparing is what can cost
// more than the text is long (a long pattern that nearly matches everywhere), so the loops
// keep account of it and stop once it exceeds their allowance; the caller then goes on with a
// search whose time is linear whatever the patterns.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ostrevo::match::internal {

struct Pattern {
  const char* bytes;
  const char* fold;            // per byte: 0x20 where a capital matches too, else 0
  const char* splat;           // 4 x 32 bytes: probe1's byte, its fold, probe2's byte, its fold
  std::size_t size;            // at least 1
  std::size_t probe1, probe2;  // offsets of the two bytes that candidates are tested by
};

struct Found {
  std::size_t offset;
  std::size_t pattern;
};

// The comparing a loop may do: perByte bytes for each starting place it has passed since
// start, and slack bytes besides.
struct Allowance {
  std::size_t perByte;
  std::size_t slack;
  std::size_t start;
  std::size_t spent = 0;

  // Counts bytes compared before the block at `at`; false once that is more than allowed.
  bool spend(std::size_t bytes, std::size_t at) {
    spent += bytes;
    return spent <= perByte * (at - start) + slack;
  }
};

// Up to eight buckets of patterns, pattern p in bucket p % 8, told apart by the first two
// bytes at each starting place: bit b of lo0[x & 15] & hi0[x >> 4] is set when some pattern
// of bucket b may start with byte x, and likewise lo1/hi1 for the second byte (every byte,
// for a pattern of one byte). Each table is 16 bytes, given twice for the two halves of a
// 32-byte register.
struct BucketTables {
  unsigned char lo0[32], hi0[32], lo1[32], hi1[32];
};

namespace {

// How many leading bytes of the pattern stand at p: its size when it matches there.
inline std::size_t matchedLength(const Pattern& pat, const char* p) {
  std::size_t j = 0;
  for (; j + 8 <= pat.size; j += 8) {
    std::uint64_t text, fold, want;
    __builtin_memcpy(&text, p + j, 8);
    __builtin_memcpy(&fold, pat.fold + j, 8);
    __builtin_memcpy(&want, pat.bytes + j, 8);
    const std::uint64_t diff = (text | fold) ^ want;
    if (diff != 0) return j + static_cast<std::size_t>(__builtin_ctzll(diff)) / 8;  // little-endian
  }
  while (j < pat.size && static_cast<char>(p[j] | pat.fold[j]) == pat.bytes[j]) ++j;
  return j;
}

// Compares pattern p at h[at], a place of the block that starts at blockStart, and charges the
// allowance. kMatched sets *found; kOverspent (the allowance ran out) leaves *i at the block,
// where the caller's search goes on.
enum class Compared : unsigned char { kDiffers, kMatched, kOverspent };
inline Compared compare(const Pattern* pats, std::size_t p, const char* h, std::size_t at,
                        std::size_t blockStart, Allowance& allowance, std::size_t* i,
                        Found* found) {
  const std::size_t length = matchedLength(pats[p], h + at);
  if (length == pats[p].size) {
    found->offset = at;
    found->pattern = p;
    return Compared::kMatched;
  }
  if (allowance.spend(length + 1, blockStart)) return Compared::kDiffers;
  *i = blockStart;
  return Compared::kOverspent;
}

// Scans blocks of V::kWidth starting places from *i while every pattern fits at all of them.
// Returns true with *found set at the first match; otherwise leaves *i where the loop ended.
template <typename V, std::size_t kMaxCount>
inline bool scanBlocks(const char* h, std::size_t n, std::size_t* i, const Pattern* pats,
                       std::size_t count, std::size_t longest, Allowance& allowance, Found* found) {
  unsigned masks[kMaxCount];
  std::size_t at = *i;
  while (n - at >= V::kWidth - 1 + longest) {
    unsigned any = 0;
    for (std::size_t p = 0; p < count; ++p) {
      masks[p] = V::candidates(h + at, pats[p]);
      any |= masks[p];
    }
    while (any != 0) {
      const unsigned bit = static_cast<unsigned>(__builtin_ctz(any));
      for (std::size_t p = 0; p < count; ++p) {
        if ((masks[p] >> bit & 1u) == 0) continue;
        const Compared c = compare(pats, p, h, at + bit, at, allowance, i, found);
        if (c != Compared::kDiffers) return c == Compared::kMatched;
      }
      any &= any - 1;
    }
    at += V::kWidth;
  }
  *i = at;
  return false;
}

}  // namespace

// Most patterns the block loops take; more are left to the automaton.
constexpr std::size_t kMaxBlockPatterns = 16;

// Blocks of sixteen places, each pattern tested by its two probe bytes.
bool scanSse2(const char* h, std::size_t n, std::size_t* i, const Pattern* pats, std::size_t count,
              std::size_t longest, Allowance& allowance, Found* found);
// Blocks of 32 places, each pattern tested by its two probe bytes.
bool scanAvx2Pairs(const char* h, std::size_t n, std::size_t* i, const Pattern* pats,
                   std::size_t count, std::size_t longest, Allowance& allowance, Found* found);
// Blocks of 32 places, all patterns tested at once by their first two bytes.
bool scanAvx2Nibbles(const char* h, std::size_t n, std::size_t* i, const Pattern* pats,
                     std::size_t count, const BucketTables& tables, Allowance& allowance,
                     Found* found);

}  // namespace ostrevo::match::internal
