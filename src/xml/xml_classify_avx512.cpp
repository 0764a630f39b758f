// Built with -mavx512bw; runs only where the processor reports AVX-512 BW and the system saves
// its registers (cpu::Level::kAvx512). The whole block is one register, and each mask comes
// straight out of one test or compare into a mask register: bit i for byte i, as the masks are
// defined.
#include <immintrin.h>

#include "xml/internal/xml_classify.h"
#include "xml/internal/xml_classify_impl.h"

namespace ostrevo::xml::internal {
namespace {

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
Bits nameCharacters(const Nibbles& n) {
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
Bits inAny(__m512i sets, char which) {
  return _mm512_test_epi8_mask(sets, _mm512_set1_epi8(which));
}

struct Avx512 {
  using Block = __m512i;

  static Block load(const char* p) { return _mm512_loadu_si512(p); }
  static Masks stops(Block v) {
    const Bits nonAscii = _mm512_movepi8_mask(v);
    const Nibbles n = nibblesOf(v);
    const __m512i sets = stopSets(n);
    return Masks{~nameCharacters(n),
                 nonAscii,
                 nonAscii | inAny(sets, kLt | kAmp | kBracket | kBreaking | kBreaking19),
                 nonAscii | inAny(sets, kBracket | kBreaking | kBreaking19),
                 nonAscii | inAny(sets, kLt | kAmp | kQuote | kControl),
                 0};
  }
  static Bits eq(Block v, char c) { return _mm512_cmpeq_epi8_mask(v, splat(c)); }
  static Bits above(Block v, char c) { return _mm512_cmpgt_epi8_mask(v, splat(c)); }
  // c in every byte, broadcast from memory: one from a general register would take the
  // shuffle port the compares need. (Merged into zeros, as in inEveryLane().)
  static __m512i splat(char c) {
    const int word = static_cast<int>(0x01010101U * static_cast<unsigned char>(c));
    return _mm512_mask_broadcastd_epi32(_mm512_setzero_si512(), 0xFFFF, _mm_cvtsi32_si128(word));
  }
};

}  // namespace

void classifyAvx512(const char* block, const char* after, unsigned carry, Masks* m) {
  classifyWith<Avx512>(block, after, carry, m);
}

}  // namespace ostrevo::xml::internal
