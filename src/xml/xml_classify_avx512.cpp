// Built with -mavx512bw; runs only where the processor reports AVX-512 BW and the system saves
// its registers (cpu::Level::kAvx512). The whole block is one register, and each mask comes
// straight out of one test or compare into a mask register: bit i for byte i, as the masks are
// defined.
#include <immintrin.h>

#include "xml/internal/xml_classify.h"

namespace ostrevo::xml::internal {
namespace {

using Mask = unsigned long long;

Mask eq(__m512i v, char c) { return _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(c)); }
// Unsigned: lo <= byte <= hi.
Mask within(__m512i v, unsigned char lo, unsigned char hi) {
  return _mm512_cmple_epu8_mask(_mm512_sub_epi8(v, _mm512_set1_epi8(static_cast<char>(lo))),
                                _mm512_set1_epi8(static_cast<char>(hi - lo)));
}

// The same 16 bytes in each of the four lanes. (GCC's plain broadcast starts from an undefined
// register and trips -Wuninitialized; merging into zeros under a full mask is the same
// instruction.)
__m512i inEveryLane(__m128i t) {
  return _mm512_mask_broadcast_i32x4(_mm512_setzero_si512(), 0xFFFF, t);
}

// Each ASCII byte's classes by two table look-ups, one by its low nibble and one by its high
// nibble, in each of the four 16-byte lanes: a byte is in a set where its two entries share
// the set's bit. Bytes from 0x80 up find 0 under their high nibble.
struct Nibbles {
  __m512i low, high;
};

Nibbles nibblesOf(__m512i v) {
  const __m512i nibble = _mm512_set1_epi8(0x0F);
  return {_mm512_and_si512(v, nibble), _mm512_and_si512(_mm512_srli_epi16(v, 4), nibble)};
}

// The ASCII name characters by the nibble tables of the AVX2 classifier (xml_classify_avx2.cpp
// explains them).
Mask nameCharacters(const Nibbles& n) {
  const __m512i kLow = inEveryLane(_mm_setr_epi8(2, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 4, 4, 5, 5, 12));
  const __m512i kHigh = inEveryLane(_mm_setr_epi8(0, 0, 1, 2, 4, 10, 4, 2, 0, 0, 0, 0, 0, 0, 0, 0));
  return _mm512_test_epi8_mask(_mm512_shuffle_epi8(kLow, n.low),
                               _mm512_shuffle_epi8(kHigh, n.high));
}

// The ASCII bytes that stop runs, in seven sets, each all pairs of a low nibble and a high
// nibble it allows. The controls that break text (all but TAB and LF) are two of them: 00-1F
// but 09, 0A, 19 and 1A, and then 19 and 1A.
enum : char {
  kLt = 1,           // '<' 3C
  kAmp = 2,          // '&' 26
  kBracket = 4,      // ']' 5D
  kQuote = 8,        // '"' 22, '\'' 27
  kControl = 16,     // 00-1F
  kBreaking = 32,    // 00-1F but 09, 0A, 19 and 1A
  kBreaking19 = 64,  // 19, 1A
};

// Each byte's stop sets, as bits.
__m512i stopSets(const Nibbles& n) {
  constexpr char k = kControl | kBreaking;     // under high nibbles 0 and 1, most low nibbles
  constexpr char k9 = kControl | kBreaking19;  // low nibbles 9 and A
  const __m512i kLow = inEveryLane(_mm_setr_epi8(k, k, k | kQuote, k, k, k, k | kAmp, k | kQuote, k,
                                                 k9, k9, k, k | kLt, k | kBracket, k, k));
  const __m512i kHigh = inEveryLane(_mm_setr_epi8(k, k | kBreaking19, kAmp | kQuote, kLt, 0,
                                                  kBracket, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
  return _mm512_and_si512(_mm512_shuffle_epi8(kLow, n.low), _mm512_shuffle_epi8(kHigh, n.high));
}

// The bytes in any of the given sets.
Mask inAny(__m512i sets, char which) {
  return _mm512_test_epi8_mask(sets, _mm512_set1_epi8(which));
}

// The non-ASCII bytes that need no look, by the rule of xml_classify.h, the span given.
Mask wholeByPairs(const char* block, __m512i v, const Nibbles& n, Mask nonAscii, unsigned span) {
  auto table = [](const char* t) {
    return inEveryLane(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t)));
  };
  using namespace utf8_pairs;
  const __m512i asFirst = _mm512_and_si512(_mm512_shuffle_epi8(table(kFirstHigh), n.high),
                                           _mm512_shuffle_epi8(table(kFirstLow), n.low));
  // Each byte's entry as a first byte moved onto the byte after it; before the block, ASCII.
  // (Merged into zeros under a full mask, as in inEveryLane().)
  const __m512i lanesUp = _mm512_mask_alignr_epi64(_mm512_setzero_si512(), 0xFF, asFirst,
                                                   _mm512_set1_epi8(kTooLong), 6);
  const __m512i pairs = _mm512_and_si512(_mm512_alignr_epi8(asFirst, lanesUp, 15),
                                         _mm512_shuffle_epi8(table(kSecondHigh), n.high));
  // A third byte comes two after a lead from E0 up, a fourth three after one from F0 up.
  const Mask must = _mm512_cmpge_epu8_mask(v, _mm512_set1_epi8('\xE0')) << 2 |
                    _mm512_cmpge_epu8_mask(v, _mm512_set1_epi8('\xF0')) << 3;
  Mask wrong = _mm512_test_epi8_mask(pairs, _mm512_set1_epi8(~kTwoConts)) |
               (_mm512_test_epi8_mask(pairs, _mm512_set1_epi8(kTwoConts)) ^ must);
  // U+FFFE and U+FFFF: EF BF BE and EF BF BF.
  const Mask ef = eq(v, '\xEF');
  const Mask bf = eq(v, '\xBF');
  if ((ef & bf >> 1) != 0) wrong |= ef << 2 & bf << 1 & within(v, 0xBE, 0xBF);
  if (wrong != 0 || badLast(block)) return 0;
  return nonAscii & ((2ULL << (span - 1)) - 1);
}

}  // namespace

void classifyAvx512(const char* block, Masks* m) {
  const __m512i v = _mm512_loadu_si512(block);
  const Mask nonAscii = _mm512_movepi8_mask(v);
  const Nibbles n = nibblesOf(v);
  const __m512i stops = stopSets(n);
  Mask text = nonAscii | inAny(stops, kLt | kAmp | kBracket | kBreaking | kBreaking19);
  Mask cdata = nonAscii | inAny(stops, kBracket | kBreaking | kBreaking19);
  Mask value = nonAscii | inAny(stops, kLt | kAmp | kQuote | kControl);
  const Mask notName = ~nameCharacters(n);
  unsigned span = 64;
  if (nonAscii != 0) {
    span = spanOf(block);
    const Mask whole = wholeByPairs(block, v, n, nonAscii, span);
    text &= ~whole;
    cdata &= ~whole;
    value &= ~whole;
  }
  *m = Masks{notName, nonAscii, text, cdata, value, span};
}

}  // namespace ostrevo::xml::internal
