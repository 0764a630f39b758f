// The block classifier, once for every instruction set. Private to the XML reader: included
// only by the translation unit of each set (xml_classify.cpp for SSE2, xml_classify_avx2.cpp,
// xml_classify_avx512.cpp), each compiled for its set. Like xml_classify.h, it uses nothing
// from the standard library, and everything here is local to the unit that includes it.
//
// A policy V is the vector code of its set; it gives a block's ASCII stops and byte sets as
// 64-bit masks (bit i for byte i):
//   V::Block V::load(const char* p)             the 64 bytes at p
//   Masks V::stops(const Block&)                every mask but the carry, each non-ASCII byte
//                                               counted as a stop of text, CDATA and values
//   Bits V::eq(const Block&, char c)            the bytes equal to c
//   Bits V::above(const Block&, char c)         the bytes greater than c, signed: with c from
//                                               0x80 up, the bytes above it up to 0xFF and
//                                               every ASCII byte
// Everything from there on, the UTF-8 check and the carry, is written here once.
#pragma once

#include "xml/internal/xml_classify.h"

namespace ostrevo::xml::internal {
namespace {

using Bits = unsigned long long;

// Whether the block's bytes from the carry on are ASCII and whole XML characters, the last
// of which may go on into the three bytes `after` the block; if so, *carryOut is how many of
// those it takes. `carried` marks the first bytes, which continue a character the block before
// has checked: they are left out.
//
// Each lead byte claims the continuation bytes its sequence needs after it, and the block is
// right where the claimed bytes are exactly its continuation bytes and every byte from 0x80 up
// is a continuation byte or a lead (C2-F4). Then only overlong forms, surrogates, values above
// U+10FFFF (told by the second byte after E0, ED, F0 and F4) and U+FFFE and U+FFFF (EF BF BE,
// EF BF BF) are left, and most text has none of those leads.
template <class V>
inline bool wholeCharacters(const typename V::Block& b, const char* block, const char* after,
                            Bits carried, Bits nonAscii, unsigned* carryOut) {
  const Bits mine = nonAscii & ~carried;
  const Bits fromC0 = V::above(b, '\xBF') & mine;
  const Bits fromC2 = V::above(b, '\xC1') & mine;
  const Bits fromE0 = V::above(b, '\xDF') & mine;
  const Bits fromF0 = V::above(b, '\xEF') & mine;
  const Bits fromF5 = V::above(b, '\xF4') & mine;
  const Bits cont = mine & ~fromC0;
  const Bits leads = fromC2 & ~fromF5;
  const Bits three = fromE0 & ~fromF5;  // leads of three bytes or more
  const Bits four = fromF0 & ~fromF5;
  const Bits claimed = leads << 1 | three << 2 | four << 3;
  Bits wrong = (claimed ^ cont) | (fromC0 & ~fromC2) | fromF5;

  const Bits ef = V::eq(b, '\xEF') & mine;
  const Bits bf = V::eq(b, '\xBF');
  const Bits e0 = V::eq(b, '\xE0') & mine;
  const Bits ed = V::eq(b, '\xED') & mine;
  if ((e0 | ed | four | (ef & bf >> 1)) != 0) {
    // A second byte in the block: E0 needs A0-BF, ED 80-9F, F0 90-BF, F4 80-8F.
    const Bits from90 = V::above(b, '\x8F');
    const Bits fromA0 = V::above(b, '\x9F');
    const Bits to8F = cont & ~from90;
    const Bits toBF = cont & fromA0;
    const Bits to9F = cont & ~fromA0;
    wrong |= (e0 << 1 & to9F) | (ed << 1 & toBF) | ((V::eq(b, '\xF0') & mine) << 1 & to8F) |
             ((V::eq(b, '\xF4') & mine) << 1 & ~to8F);
    wrong |= ef << 2 & bf << 1 & (bf | V::eq(b, '\xBE'));
  }

  // The character the block's end cuts off: the bytes after the block it claims (bit j for
  // the byte j after), each a continuation byte; with its lead last in the block, the second
  // byte in the lead's range; U+FFFE and U+FFFF across the end.
  const unsigned claimedAfter = static_cast<unsigned>(leads >> 63 | three >> 62 | four >> 61);
  const auto u = [](char c) { return static_cast<unsigned>(static_cast<unsigned char>(c)); };
  const unsigned next = u(after[0]) | u(after[1]) << 8 | u(after[2]) << 16;
  const unsigned claimedBytes =
      (claimedAfter & 1) * 0xFFU | (claimedAfter & 2) * 0x7F80U | (claimedAfter & 4) * 0x3FC000U;
  const unsigned last = u(block[63]);
  const unsigned secondLow = last == 0xE0 ? 0xA0 : last == 0xF0 ? 0x90 : 0x80;
  const unsigned secondHigh = last == 0xED ? 0x9F : last == 0xF4 ? 0x8F : 0xBF;
  // The last two bytes and the three after, from the lowest.
  const unsigned long long end =
      u(block[62]) | last << 8 | static_cast<unsigned long long>(next) << 16;
  const bool cutWrong =
      (((next & 0xC0C0C0U) ^ 0x808080U) & claimedBytes) != 0 ||
      ((leads >> 63) != 0 && (next & 0xFF) - secondLow > secondHigh - secondLow) ||
      (end & 0xFEFFFF) == 0xBEBFEF || (end >> 8 & 0xFEFFFF) == 0xBEBFEF;
  if (wrong != 0 || cutWrong) return false;
  *carryOut = (claimedAfter & 1) + (claimedAfter >> 1 & 1) + (claimedAfter >> 2);
  return true;
}

// The masks of a block with non-ASCII bytes past the carry: *m holds its stops.
template <class V>
[[gnu::noinline]] void classifyNonAscii(const char* block, const char* after, unsigned carry,
                                        Masks* m) {
  // The first `carry` bytes continue a character the block before has checked whole; the rest
  // need no look only if the whole block is right (and they are few where it is not: a bad
  // document, or the end of the input, where `after` is zeros).
  const Bits carried = (1ULL << carry) - 1;
  Bits whole = m->nonAscii;
  if (!wholeCharacters<V>(V::load(block), block, after, carried, m->nonAscii, &m->carry)) {
    whole &= carried;
  }
  m->text &= ~whole;
  m->cdata &= ~whole;
  m->value &= ~whole;
}

template <class V>
inline void classifyWith(const char* block, const char* after, unsigned carry, Masks* m) {
  Masks r = V::stops(V::load(block));
  // Most markup is ASCII: the stops are all there is to it.
  if ((r.nonAscii >> carry) == 0) {
    r.text &= ~r.nonAscii;
    r.cdata &= ~r.nonAscii;
    r.value &= ~r.nonAscii;
    *m = r;
    return;
  }
  *m = r;
  classifyNonAscii<V>(block, after, carry, m);
}

}  // namespace
}  // namespace ostrevo::xml::internal
