#include "search/finder.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ostrevo {

std::size_t Finder::find(std::string_view haystack, std::size_t from) const {
  constexpr std::size_t npos = std::string_view::npos;
  const std::size_t n = haystack.size();
  const std::size_t m = needle_.size();
  if (from > n || m > n - from) return npos;
  if (m == 0) return from;
  const char* h = haystack.data();
  const char* nd = needle_.data();
  if (m == 1) {
    const void* p = std::memchr(h + from, nd[0], n - from);
    return p == nullptr ? npos : static_cast<std::size_t>(static_cast<const char*>(p) - h);
  }

  // Candidates are the places where both the first and the last byte of the needle stand;
  // that pair is far rarer in real text than the first byte alone.
  std::size_t i = from;
  const std::size_t last = n - m;  // the last place the needle can start
#if defined(__SSE2__)
  const __m128i first = _mm_set1_epi8(nd[0]);
  const __m128i final = _mm_set1_epi8(nd[m - 1]);
  while (i <= last && last - i >= 15) {  // sixteen starting places i..i+15 all fit
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i + m - 1));
    unsigned mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, final))));
    while (mask != 0) {
      const std::size_t at = i + static_cast<std::size_t>(std::countr_zero(mask));
      if (std::memcmp(h + at + 1, nd + 1, m - 2) == 0) return at;
      mask &= mask - 1;
    }
    i += 16;
  }
#endif
  for (; i <= last; ++i) {
    if (h[i] == nd[0] && h[i + m - 1] == nd[m - 1] && std::memcmp(h + i + 1, nd + 1, m - 2) == 0) {
      return i;
    }
  }
  return npos;
}

}  // namespace ostrevo
