// CRC-32 by folding 64-byte blocks (crc32_fold.h explains folding), each a 512-bit register of
// four 16-byte lanes that a single instruction multiplies at once: four registers fold in
// parallel, 256 bytes a round, then fold into one, whose four lanes fold into one 16-byte block
// for the steps that end the 128-bit folding too.
//
// Built for VPCLMULQDQ and AVX-512 F; it runs where the processor reports both.
#include "zip/internal/crc32.h"
#include "zip/internal/crc32_fold.h"

namespace ostrevo::zip::internal {
namespace {

__m512i load64(const char* p) { return _mm512_loadu_si512(p); }

// The same pair of constants in each lane.
__m512i inEveryLane(long long low, long long high) {
  return _mm512_set_epi64(high, low, high, low, high, low, high, low);
}

// Each lane of block moved forward by the distance its constants in k stand for, added to next.
__m512i fold(__m512i block, __m512i k, __m512i next) {
  return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(block, k, 0x00),
                                   _mm512_clmulepi64_epi128(block, k, 0x11), next,
                                   0x96);  // a ^ b ^ c
}

// 16-byte lane i of x. (GCC's plain extraction and casts start from an undefined register and
// trip -Wuninitialized; zeroing under a full mask is the same instruction.)
template <int i>
__m128i lane(__m512i x) {
  return _mm512_maskz_extracti32x4_epi32(0xF, x, i);
}

}  // namespace

std::uint32_t crc32FoldedWide(std::uint32_t crc, const char* data, std::size_t n) {
  using namespace folding;
  __m512i x0 = _mm512_xor_si512(load64(data), _mm512_maskz_set1_epi32(1, static_cast<int>(~crc)));
  __m512i x1 = load64(data + 64);
  __m512i x2 = load64(data + 128);
  __m512i x3 = load64(data + 192);
  data += 256;
  n -= 256;

  const __m512i k2048 = inEveryLane(k2048Low, k2048High);
  while (n >= 256) {
    x0 = fold(x0, k2048, load64(data));
    x1 = fold(x1, k2048, load64(data + 64));
    x2 = fold(x2, k2048, load64(data + 128));
    x3 = fold(x3, k2048, load64(data + 192));
    data += 256;
    n -= 256;
  }

  const __m512i k512 = inEveryLane(k512Low, k512High);
  __m512i x = fold(x0, k512, x1);
  x = fold(x, k512, x2);
  x = fold(x, k512, x3);
  for (; n >= 64; n -= 64, data += 64) x = fold(x, k512, load64(data));

  // Lanes 0, 1 and 2 moved onto lane 3 (by 384, 256 and 128 bits), all four added up.
  const __m512i kLanes =
      _mm512_set_epi64(0, 0, k128High, k128Low, k256High, k256Low, k384High, k384Low);
  const __m512i moved = fold(x, kLanes, _mm512_maskz_mov_epi64(0xC0, x));
  const __m128i one = _mm_xor_si128(_mm_xor_si128(lane<0>(moved), lane<1>(moved)),
                                    _mm_xor_si128(lane<2>(moved), lane<3>(moved)));
  return finish(one, data, n);
}

}  // namespace ostrevo::zip::internal
