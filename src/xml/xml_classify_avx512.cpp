// Built with -mavx512bw; runs only where the processor reports AVX-512 BW and the system saves
// its registers (haveAvx512()). The whole block is one register, and each mask comes straight
// out of one test or compare into a mask register: bit i for byte i, as the masks are defined.
#include <immintrin.h>

#include "xml/internal/xml_classify.h"

namespace ostrevo::xml {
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
    Utf8Bits u{};
    u.nonAscii = nonAscii;
    u.cont = within(v, 0x80, 0xBF);
    u.lead2 = within(v, 0xC2, 0xDF);
    u.lead3 = within(v, 0xE0, 0xEF);
    u.lead4 = within(v, 0xF0, 0xF4);
    // Overlong forms, surrogates and values above U+10FFFF start with E0, ED, F0 or F4, and
    // U+FFFE and U+FFFF with EF BF: a block with none of these (most text) needs no look at
    // the second bytes. (BF alone is no sign: it is in one Chinese character of thirty.)
    u.e0 = eq(v, '\xE0');
    u.ed = eq(v, '\xED');
    u.f0 = eq(v, '\xF0');
    u.f4 = eq(v, '\xF4');
    u.ef = eq(v, '\xEF');
    u.bf = eq(v, '\xBF');
    if ((u.e0 | u.ed | u.f0 | u.f4 | (u.ef & u.bf >> 1)) != 0) {
      u.be = eq(v, '\xBE');
      u.cont8 = within(v, 0x80, 0x8F);
      u.cont9 = within(v, 0x90, 0x9F);
      u.contAB = within(v, 0xA0, 0xBF);
    }
    span = spanOf(u);
    const Mask whole = wholeCharacters(u, span);
    text &= ~whole;
    cdata &= ~whole;
    value &= ~whole;
  }
  *m = Masks{notName, nonAscii, text, cdata, value, span};
}

}  // namespace ostrevo::xml
