// The reader's SSE2 steps (SSE2 is always there on x86-64): the byte classes the block
// classifier is made of, and the 16-byte steps taken on short names. Private to the reader.
// The name steps read 16 bytes at every pointer they are given; callers make sure they are
// readable. (The AVX2 classifier has its own, in the one file built for AVX2.)
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

namespace ostrevo::xml::internal::simd {

inline __m128i eq(__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); }
inline __m128i any(__m128i a, __m128i b) { return _mm_or_si128(a, b); }
// Signed compares: bytes from 0x80 up are negative, so they fall in no range of ASCII bytes
// and below every one.
inline __m128i within(__m128i v, char lo, char hi) {
  return _mm_andnot_si128(
      any(_mm_cmplt_epi8(v, _mm_set1_epi8(lo)), _mm_cmpgt_epi8(v, _mm_set1_epi8(hi))),
      _mm_set1_epi8(-1));
}
// Bit i set where byte i of v has its top bit set.
inline unsigned long long bits(__m128i v) {
  return static_cast<unsigned long long>(static_cast<unsigned>(_mm_movemask_epi8(v)));
}

inline __m128i load16(const char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline void copy16(char* to, const char* from) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), load16(from));
}

// Copies 16 bytes, bytes `at` and `at` + 1 of them replaced by `first` and `second`, in one
// store.
inline void copy16With2(char* to, const char* from, std::size_t at, char first, char second) {
  const __m128i index = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m128i whereFirst = _mm_cmpeq_epi8(index, _mm_set1_epi8(static_cast<char>(at)));
  const __m128i whereSecond = _mm_cmpeq_epi8(index, _mm_set1_epi8(static_cast<char>(at + 1)));
  const __m128i replaced = _mm_or_si128(_mm_and_si128(whereFirst, _mm_set1_epi8(first)),
                                        _mm_and_si128(whereSecond, _mm_set1_epi8(second)));
  const __m128i v =
      _mm_or_si128(_mm_andnot_si128(_mm_or_si128(whereFirst, whereSecond), load16(from)), replaced);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), v);
}

// Where the first `len` (at most 16) bytes at a and b first differ; len when they do not.
inline std::size_t firstDifference16(const char* a, const char* b, std::size_t len) {
  const unsigned same =
      static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(load16(a), load16(b))));
  const unsigned differ = ~same & ((1u << len) - 1);
  return differ != 0 ? static_cast<std::size_t>(__builtin_ctz(differ)) : len;
}

// Where the first ':' is among the first `len` (at most 16) bytes at p; len when there is none.
inline std::size_t firstColon16(const char* p, std::size_t len) {
  const unsigned colons =
      static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(load16(p), _mm_set1_epi8(':')))) &
      ((1u << len) - 1);
  return colons != 0 ? static_cast<std::size_t>(__builtin_ctz(colons)) : len;
}

// Where the first '<' is among the 32 bytes at p, if every byte before it is plain character
// data that needs no closer look: printable ASCII but '&' and ']', TAB, LF, and whole XML
// characters from U+0080 to U+FFFD in UTF-8, each lying wholly before the '<'. 32 when there
// is no such '<'. Characters from U+10000 up are rare; the caller reads such text the long way.
inline std::size_t plainTextLength(const char* p) {
  const __m128i v0 = load16(p);
  const __m128i v1 = load16(p + 16);
  // Bit i of the result for byte i of the 32.
  auto both = [&](auto mask) { return bits(mask(v0)) | bits(mask(v1)) << 16; };
  const unsigned long long lt = both([](__m128i v) { return eq(v, '<'); });
  const unsigned long long nonAscii = both([](__m128i v) { return v; });
  // The ASCII bytes that need a look: the controls but TAB and LF (signed, bytes from 0x80 up
  // are below ' ' too), '&' and ']'.
  const unsigned long long belowSpace =
      both([](__m128i v) { return _mm_cmplt_epi8(v, _mm_set1_epi8(' ')); });
  const unsigned long long tabLf = both([](__m128i v) { return any(eq(v, '\t'), eq(v, '\n')); });
  const unsigned long long ampBracket = both([](__m128i v) { return any(eq(v, '&'), eq(v, ']')); });
  const unsigned long long stops = lt | (belowSpace & ~nonAscii & ~tabLf) | ampBracket;
  if (stops == 0) return 32;
  const auto first = static_cast<std::size_t>(__builtin_ctzll(stops));
  if ((lt >> first & 1) == 0) return 32;
  const unsigned long long before = (1ULL << first) - 1;
  if ((nonAscii & before) == 0) return first;
  // Each lead claims the continuation bytes after it, and every continuation byte must be
  // claimed; a character the '<' cuts off claims the '<' itself.
  const unsigned long long cont =
      both([](__m128i v) { return _mm_cmplt_epi8(v, _mm_set1_epi8(static_cast<char>(0xC0))); });
  const unsigned long long lead2 = both([](__m128i v) {
    return _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(static_cast<char>(0xC1))),
                         _mm_cmplt_epi8(v, _mm_set1_epi8(static_cast<char>(0xE0))));
  });
  const unsigned long long lead3 = both([](__m128i v) {
    return _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(static_cast<char>(0xDF))),
                         _mm_cmplt_epi8(v, _mm_set1_epi8(static_cast<char>(0xF0))));
  });
  const unsigned long long claimed = (lead2 | lead3) << 1 | lead3 << 2;
  const unsigned long long upToLt = before << 1 | 1;
  const unsigned long long unclaimed = (claimed ^ cont) & upToLt;
  const unsigned long long otherLeads = nonAscii & ~(cont | lead2 | lead3);
  // Overlong forms (E0 80-9F) and surrogates (ED A0-BF), told by the second byte; U+FFFE and
  // U+FFFF (EF BF BE, EF BF BF) by the second and third.
  auto is = [&](unsigned char c) {
    return both([c](__m128i v) { return eq(v, static_cast<char>(c)); });
  };
  const unsigned long long contA0 =
      both([](__m128i v) { return _mm_cmpgt_epi8(v, _mm_set1_epi8(static_cast<char>(0x9F))); }) &
      cont;
  const unsigned long long bf = is(0xBF);
  const unsigned long long badSecond = (is(0xE0) << 1 & cont & ~contA0) | (is(0xED) << 1 & contA0);
  const unsigned long long notChar = is(0xEF) << 2 & bf << 1 & (is(0xBE) | bf);
  return (unclaimed | ((otherLeads | badSecond | notChar) & before)) == 0 ? first : 32;
}

// Whether the len bytes at a and b are the same, len at least 16; no byte past them is read.
inline bool sameBytes(const char* a, const char* b, std::size_t len) {
  std::size_t at = 0;
  for (; at + 16 < len; at += 16) {
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(load16(a + at), load16(b + at))) != 0xFFFF) return false;
  }
  // The last 16, some of them perhaps compared already.
  at = len - 16;
  return _mm_movemask_epi8(_mm_cmpeq_epi8(load16(a + at), load16(b + at))) == 0xFFFF;
}

// The length of the markup that starts at p: up to and with the first '>' that no '<' follows,
// looked for in the first `limit` bytes (a multiple of 16; limit + 1 of them are read); 0 when
// it ends later. *hash is then a hash of exactly those bytes: of every 16 lying wholly before
// the last 16, then of the last 16 and the length (so len is at least 16, or 0 is returned).
inline std::size_t markupLength(const char* p, std::size_t limit, std::uint64_t* hash) {
  __m128i acc = _mm_setzero_si128();
  for (std::size_t at = 0; at < limit; at += 16) {
    const __m128i v = load16(p + at);
    const unsigned ends = static_cast<unsigned>(_mm_movemask_epi8(eq(v, '>'))) &
                          ~static_cast<unsigned>(_mm_movemask_epi8(eq(load16(p + at + 1), '<')));
    if (ends != 0) {
      const std::size_t len = at + static_cast<std::size_t>(__builtin_ctz(ends)) + 1;
      if (len < 16) return 0;
      acc = _mm_xor_si128(acc, load16(p + len - 16));
      const auto lo = static_cast<std::uint64_t>(_mm_cvtsi128_si64(acc));
      const auto hi = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(acc, acc)));
      *hash = (lo ^ (hi * 0x9E3779B97F4A7C15ULL) ^ len) * 0xFF51AFD7ED558CCDULL;
      return len;
    }
    // Every one of these 16 bytes is in the markup. The order of the blocks counts: each step
    // shifts what came before.
    acc = _mm_add_epi64(_mm_xor_si128(acc, v), _mm_slli_epi64(acc, 7));
  }
  return 0;
}

}  // namespace ostrevo::xml::internal::simd
