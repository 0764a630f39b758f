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

namespace ostrevo::xml::internal {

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
void classifyAvx2(const char* block, Masks* m);    // only at cpu::Level::kAvx2 and up
void classifyAvx512(const char* block, Masks* m);  // only at cpu::Level::kAvx512

// Masks::span from the block's last three bytes: the first of them that is a lead byte whose
// sequence the block's end cuts off (F0-F4 at 61, E0-F4 at 62, C2-F4 at 63), or 64.
static inline unsigned spanOf(const char* block) {
  const auto at = [block](int i) {
    return static_cast<unsigned>(static_cast<unsigned char>(block[i]));
  };
  const unsigned cutOff = static_cast<unsigned>(at(61) - 0xF0 <= 0x04) |
                          static_cast<unsigned>(at(62) - 0xE0 <= 0x14) << 1 |
                          static_cast<unsigned>(at(63) - 0xC2 <= 0x32) << 2;
  static constexpr unsigned char kFirst[8] = {64, 61, 62, 61, 63, 61, 62, 61};
  return kFirst[cutOff];
}

// UTF-8 checked by pairs of bytes (the AVX2 and AVX-512 classifiers): each byte's high and low
// nibble looked up as a first byte, the next byte's high nibble as a second; the pair is wrong
// where the three entries share a bit. What each bit says is wrong:
namespace utf8_pairs {
enum : char {
  kTooShort = 1,       // a lead byte followed by ASCII or another lead byte
  kTooLong = 2,        // a continuation byte after ASCII
  kOverlong3 = 4,      // E0 80-9F
  kTooLarge = 8,       // F4 90-BF, F5-FF 90-BF
  kSurrogate = 16,     // ED A0-BF
  kOverlong2 = 32,     // C0-C1 80-BF
  kTooLarge1000 = 64,  // F5-FF 80-8F
  kOverlong4 = 64,     // F0 80-8F (shares its bit: their first bytes differ in the low nibble)
  kTwoConts = -128,    // continuation after continuation: right only as a third or fourth byte
};
inline constexpr char kCarry = kTooShort | kTooLong | kTwoConts;  // told by the high nibble
inline constexpr char kL = kCarry | kTooLarge | kTooLarge1000;    // low nibbles 5-F
inline constexpr char kC89 = kTooLong | kOverlong2 | kTwoConts | kOverlong3;
inline constexpr char kCAB = kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge;
// clang-format off
inline constexpr char kFirstHigh[16] = {
    kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong,  // 0-7
    kTwoConts, kTwoConts, kTwoConts, kTwoConts,                                      // 8-B
    kTooShort | kOverlong2, kTooShort, kTooShort | kOverlong3 | kSurrogate,          // C-E
    kTooShort | kTooLarge | kTooLarge1000 | kOverlong4};                             // F
inline constexpr char kFirstLow[16] = {
    kCarry | kOverlong3 | kOverlong2 | kOverlong4, kCarry | kOverlong2, kCarry, kCarry,  // 0-3
    kCarry | kTooLarge, kL, kL, kL, kL, kL, kL, kL, kL, kL | kSurrogate, kL, kL};        // 4-F
inline constexpr char kSecondHigh[16] = {
    kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,  // 0-7
    kC89 | kTooLarge1000 | kOverlong4, kC89 | kTooLarge, kCAB, kCAB,                         // 8-B
    kTooShort, kTooShort, kTooShort, kTooShort};                                             // C-F
// clang-format on
// A byte C0, C1 or F5-FF last in the block has no byte after it to show it wrong.
static inline bool badLast(const char* block) {
  const auto last = static_cast<unsigned char>(block[63]);
  return (last & 0xFE) == 0xC0 || last >= 0xF5;
}
}  // namespace utf8_pairs

}  // namespace ostrevo::xml::internal
