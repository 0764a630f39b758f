// Classifying 64 bytes at once into bit masks of the bytes that stop the XML reader's runs
// (bit i for byte i). Private to the XML reader.
//
// classifyPlain() is the definition, one byte at a time; the SSE2, AVX2 and AVX-512 classifiers
// must give exactly the same masks (the tests and the fuzzer compare them). SSE2 is always
// there on x86-64; AVX2 and AVX-512 are used where the processor reports them. Each instruction
// set has a translation unit of its own, compiled for that set; this header uses nothing from
// the standard library, so no out-of-line copy of a library function built for a wider set can
// be shared with code that runs on every processor.
#pragma once

namespace ostrevo::xml {

// Character data, CDATA content and attribute values stop at non-ASCII bytes that need a look:
// all of them, unless every one of the block is part of a whole XML character (valid UTF-8, not
// U+FFFE or U+FFFF) that lies in the block. Then only those of a character the block's end cuts
// off stop them (what the block holds of it must be a valid start of one).
struct Masks {
  unsigned long long notName;   // not an ASCII name character [A-Za-z0-9._:-]; non-ASCII is not
  unsigned long long nonAscii;  // 0x80 and up
  unsigned long long text;      // ends plain character data: < & ] CR, the other controls but
                                // TAB and LF, non-ASCII that needs a look
  unsigned long long cdata;     // ends plain CDATA content: ] CR, the other controls but TAB
                                // and LF, non-ASCII that needs a look
  unsigned long long value;     // ends a plain attribute value: " ' < &, every control (TAB, LF
                                // and CR included), non-ASCII that needs a look
  // Where a character that the block's end cuts off starts (a lead byte C2-F4 whose sequence
  // would end past the block), or 64. The scanner reads on from there rather than stop at it:
  // in the next block the character is whole.
  unsigned span;

  bool operator==(const Masks&) const = default;
};

void classifyPlain(const char* block, Masks* m);
void classifySse2(const char* block, Masks* m);
void classifyAvx2(const char* block, Masks* m);    // only where haveAvx2()
void classifyAvx512(const char* block, Masks* m);  // only where haveAvx512()
bool haveAvx2();
// AVX-512 F and BW, with the system saving the mask and 512-bit registers.
bool haveAvx512();

// The bytes of a block by what they may be in UTF-8, for the vector classifiers.
struct Utf8Bits {
  unsigned long long nonAscii;
  unsigned long long cont, lead2, lead3, lead4;  // 80-BF, C2-DF, E0-EF, F0-F4
  unsigned long long e0, ed, ef, f0, f4;         // leads whose second byte has a narrower range
  unsigned long long cont8, cont9, contAB;       // 80-8F, 90-9F, A0-BF
  unsigned long long be, bf;
};
// Masks::span from the lead bytes: of the last three bytes, the first that is a lead byte
// whose sequence the block's end cuts off, by those bytes as three bits.
static inline unsigned spanOf(const Utf8Bits& u) {
  const unsigned long long cutOff =
      (u.lead2 & 1ULL << 63) | (u.lead3 & 3ULL << 62) | (u.lead4 & 7ULL << 61);
  static constexpr unsigned char kFirst[8] = {64, 61, 62, 61, 63, 61, 62, 61};
  return kFirst[cutOff >> 61];
}
// The non-ASCII bytes that need no look, by the rule above, given the block's span. Each
// classifier's translation unit has a copy of its own, built for its instruction set and
// inlined there: a static function is never shared between them.
static inline unsigned long long wholeCharacters(const Utf8Bits& u, unsigned span) {
  // Each lead claims the continuation bytes after it; every continuation byte must be claimed.
  const unsigned long long claimed =
      (u.lead2 | u.lead3 | u.lead4) << 1 | (u.lead3 | u.lead4) << 2 | u.lead4 << 3;
  const unsigned long long badLead = u.nonAscii & ~(u.cont | u.lead2 | u.lead3 | u.lead4);
  // Overlong forms, surrogates and values above U+10FFFF, told by the second byte.
  const unsigned long long badSecond = (u.e0 << 1 & (u.cont8 | u.cont9)) | (u.ed << 1 & u.contAB) |
                                       (u.f0 << 1 & u.cont8) | (u.f4 << 1 & (u.cont9 | u.contAB));
  const unsigned long long notXmlChar = u.ef << 2 & u.bf << 1 & (u.be | u.bf);  // U+FFFE, U+FFFF
  if (claimed != u.cont || (badLead | badSecond | notXmlChar) != 0) return 0;
  // The bytes before the span (61 to 64 of them), with no branch: in Chinese text two blocks
  // in three end inside a character, as chance has it.
  return u.nonAscii & ((2ULL << (span - 1)) - 1);
}

}  // namespace ostrevo::xml
