#include "search/finder.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ostrevo {

Finder::Finder(std::string needle, Mode mode) : needle_(std::move(needle)) {
  fold_.assign(needle_.size(), '\0');
  if (mode == kFoldAsciiCase) {
    for (std::size_t j = 0; j < needle_.size(); ++j) {
      if (needle_[j] >= 'a' && needle_[j] <= 'z') {
        fold_[j] = 0x20;
        folds_ = true;
      }
    }
  }
}

// Whether the needle's inner bytes (all but the first and last, which the caller checked)
// match at p.
bool Finder::matchesAt(const char* p) const {
  const std::size_t m = needle_.size();
  if (!folds_) return std::memcmp(p + 1, needle_.data() + 1, m - 2) == 0;
  for (std::size_t j = 1; j + 1 < m; ++j) {
    if (static_cast<char>(p[j] | fold_[j]) != needle_[j]) return false;
  }
  return true;
}

std::size_t Finder::find(std::string_view haystack, std::size_t from) const {
  constexpr std::size_t npos = std::string_view::npos;
  const std::size_t n = haystack.size();
  const std::size_t m = needle_.size();
  if (from > n || m > n - from) return npos;
  if (m == 0) return from;
  const char* h = haystack.data();
  const char* nd = needle_.data();
  const char firstByte = nd[0];
  const char lastByte = nd[m - 1];
  const char firstFold = fold_[0];
  const char lastFold = fold_[m - 1];
  if (m == 1 && firstFold == 0) {
    const void* p = std::memchr(h + from, firstByte, n - from);
    return p == nullptr ? npos : static_cast<std::size_t>(static_cast<const char*>(p) - h);
  }

  // Candidates are the places where both the first and the last byte of the needle stand;
  // that pair is far rarer in real text than the first byte alone.
  std::size_t i = from;
  const std::size_t last = n - m;  // the last place the needle can start
#if defined(__SSE2__)
  const __m128i first = _mm_set1_epi8(firstByte);
  const __m128i final = _mm_set1_epi8(lastByte);
  const __m128i firstOr = _mm_set1_epi8(firstFold);
  const __m128i finalOr = _mm_set1_epi8(lastFold);
  while (i <= last && last - i >= 15) {  // sixteen starting places i..i+15 all fit
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i + m - 1));
    const __m128i both = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, firstOr), first),
                                       _mm_cmpeq_epi8(_mm_or_si128(b, finalOr), final));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(both));
    while (mask != 0) {
      const std::size_t at = i + static_cast<std::size_t>(std::countr_zero(mask));
      if (m == 1 || matchesAt(h + at)) return at;
      mask &= mask - 1;
    }
    i += 16;
  }
#endif
  for (; i <= last; ++i) {
    if (static_cast<char>(h[i] | firstFold) == firstByte &&
        static_cast<char>(h[i + m - 1] | lastFold) == lastByte && (m == 1 || matchesAt(h + i))) {
      return i;
    }
  }
  return npos;
}

}  // namespace ostrevo
