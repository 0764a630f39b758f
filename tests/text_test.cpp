/*
 * Checks UTF-8 decoding, lower-casing and white space trimming, mostly with tables of input and
 * expected result. Decoding comes first because the later tests lean on it: referenceLower is
 * built from decodeUtf8, simpleLower and appendUtf8, and serves as the yardstick for toLowerInto
 * on generated text. Invalid input is part of the contract throughout: a bad byte decodes as
 * U+FFFD with length 1, lower-cases to the three bytes of U+FFFD, and stops trimming.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/case.h"
#include "text/space.h"
#include "text/utf8.h"

namespace ostrevo::text {
namespace {

// One input and the character expected at its start or, for decodeLastUtf8, at its end. The valid
// field is needed because cp alone cannot tell a real U+FFFD (EF BF BD, length 3) from a decoding
// error (length 1).
struct DecodeCase {
  std::string_view bytes;
  char32_t cp;
  int len;
  bool valid;
};

TEST(Utf8Test, DecodeFirstCharacter) {
  // The valid rows sit on the edges where the encoded length changes: 7F/80, 7FF/800 and
  // FFFF/10000, plus both sides of the surrogate gap. The NUL row gives its size explicitly, since
  // a view made from a plain literal would end at the NUL.
  const DecodeCase cases[] = {
      {"a", 'a', 1, true},
      {std::string_view("\0x", 2), 0, 1, true},
      {"\x7F", 0x7F, 1, true},
      {"\xC2\x80", 0x80, 2, true},
      {"\xC3\xA9z", 0xE9, 2, true},
      {"\xDF\xBF", 0x7FF, 2, true},
      {"\xE0\xA0\x80", 0x800, 3, true},
      {"\xE4\xB8\xAD", 0x4E2D, 3, true},
      {"\xED\x9F\xBF", 0xD7FF, 3, true},
      {"\xEE\x80\x80", 0xE000, 3, true},
      {"\xEF\xBF\xBD", 0xFFFD, 3, true},  // a real U+FFFD is valid
      {"\xEF\xBF\xBF", 0xFFFF, 3, true},
      {"\xF0\x90\x80\x80", 0x10000, 4, true},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4, true},
      // Overlong forms.
      {"\xC0\x80", 0xFFFD, 1, false},
      {"\xC1\xBF", 0xFFFD, 1, false},
      {"\xE0\x9F\xBF", 0xFFFD, 1, false},
      {"\xF0\x8F\xBF\xBF", 0xFFFD, 1, false},
      // Surrogates.
      {"\xED\xA0\x80", 0xFFFD, 1, false},
      {"\xED\xBF\xBF", 0xFFFD, 1, false},
      // Above U+10FFFF.
      {"\xF4\x90\x80\x80", 0xFFFD, 1, false},
      {"\xF5\x80\x80\x80", 0xFFFD, 1, false},
      {"\xFF", 0xFFFD, 1, false},
      // Truncated: the input ends, or a non-continuation byte comes, too early.
      {"\xC3", 0xFFFD, 1, false},
      {"\xE4\xB8", 0xFFFD, 1, false},
      {"\xF0\x9F\x98", 0xFFFD, 1, false},
      {"\xE4\xB8z", 0xFFFD, 1, false},
      {"\xE4z\xAD", 0xFFFD, 1, false},
      {"\xF0\x9F\x98\xC3\xA9", 0xFFFD, 1, false},
      // Lone continuation bytes.
      {"\x80", 0xFFFD, 1, false},
      {"\xBF\xBF", 0xFFFD, 1, false},
  };
  for (const auto& c : cases) {
    const Decoded d = decodeUtf8(c.bytes);
    // PrintToString escapes the bytes, so a failure on broken UTF-8 stays readable.
    EXPECT_EQ(d.cp, c.cp) << ::testing::PrintToString(std::string(c.bytes));
    EXPECT_EQ(d.len, c.len) << ::testing::PrintToString(std::string(c.bytes));
    EXPECT_EQ(d.valid, c.valid) << ::testing::PrintToString(std::string(c.bytes));
  }
}

TEST(Utf8Test, DecodeLastCharacter) {
  // Here len counts back from the end. In "a\xE4\xB8" the last two bytes form no whole character,
  // so only B8 is reported, as an error of length 1; a caller stepping backwards meets E4 next.
  const DecodeCase cases[] = {
      {"a", 'a', 1, true},
      {"xy", 'y', 1, true},
      {"a\xC3\xA9", 0xE9, 2, true},
      {"\xE4\xB8\xAD", 0x4E2D, 3, true},
      {"\xE4\xB8\xAD\xF0\x9F\x98\x80", 0x1F600, 4, true},
      {"a\xEF\xBF\xBD", 0xFFFD, 3, true},
      {"a\xE4\xB8", 0xFFFD, 1, false},         // cut short
      {"\xE4\xB8\xAD\xAD", 0xFFFD, 1, false},  // one continuation too many
      {"\xC3", 0xFFFD, 1, false},
      {"\x80", 0xFFFD, 1, false},
      {"a\x80\x80\x80\x80", 0xFFFD, 1, false},  // no lead byte among the last four
      {"\xF0\x80\x80\x80", 0xFFFD, 1, false},   // overlong
      {"\xED\xA0\x80", 0xFFFD, 1, false},       // surrogate
      {"\xC3\xA9\xFF", 0xFFFD, 1, false},
      {"\xC3\xA9\xC3", 0xFFFD, 1, false},
  };
  for (const auto& c : cases) {
    const Decoded d = decodeLastUtf8(c.bytes);
    EXPECT_EQ(d.cp, c.cp) << ::testing::PrintToString(std::string(c.bytes));
    EXPECT_EQ(d.len, c.len) << ::testing::PrintToString(std::string(c.bytes));
    EXPECT_EQ(d.valid, c.valid) << ::testing::PrintToString(std::string(c.bytes));
  }
}

TEST(Utf8Test, EveryScalarValueRoundTrips) {
  std::string s;
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    // Surrogates are not scalar values and have no valid UTF-8 form, so they cannot make the round
    // trip.
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    // A stray lead byte before the character must not disturb decodeLast.
    s.assign(1, '\xC3');
    appendUtf8(s, cp);
    // Leaves out the stray C3, so decodeUtf8 sees the encoding alone while decodeLastUtf8 gets the
    // whole string.
    const std::string_view enc = std::string_view(s).substr(1);
    const Decoded first = decodeUtf8(enc);
    const Decoded last = decodeLastUtf8(s);
    // ASSERT stops at the first bad character; with over a million values, EXPECT could flood the
    // log. The cast in the message is needed because C++20 deletes the output of char32_t to a
    // narrow stream.
    ASSERT_TRUE(first.valid && first.cp == cp && first.len == static_cast<int>(enc.size()))
        << std::hex << static_cast<std::uint32_t>(cp);
    ASSERT_TRUE(last.valid && last.cp == cp && last.len == first.len)
        << std::hex << static_cast<std::uint32_t>(cp);
  }
}

TEST(Utf8Test, IncompleteTail) {
  // The number is how many bytes at the end begin a character that further input could still
  // complete. It is 0 both when the text ends on a whole character and when its last bytes can
  // never become one, so a reader holding back the tail would not wait for nothing.
  const std::pair<std::string_view, std::size_t> cases[] = {
      {"", 0},
      {"abc", 0},
      {"a\xC3", 1},             // a two-byte lead
      {"a\xC3\xA9", 0},         // é, whole
      {"\xE4\xB8", 2},          // two bytes of 中
      {"\xE4\xB8\xAD", 0},      // 中, whole
      {"\xF0\x9F\x98", 3},      // three bytes of a four-byte character
      {"\xF0\x9F\x98\x80", 0},  // whole
      {"\x80\x80\x80", 0},      // continuation bytes with no lead in reach
      {"\xC0", 0},              // C0, F5 and FF lead nothing
      {"\xF5\x80", 0},
      {"\xFF", 0},
      {"\xE4\xB8\xAD\x80", 0},  // a stray continuation after a whole character
  };
  for (const auto& [bytes, tail] : cases) {
    EXPECT_EQ(incompleteTail(bytes), tail) << ::testing::PrintToString(std::string(bytes));
  }
}

// The generated target tables against the mapping itself.
TEST(CaseTest, LowerCaseTargetsAndSourcesOfAsciiMatchTheMapping) {
  std::vector<LowerToAscii> toAscii;
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    const char32_t lower = simpleLower(cp);
    if (lower != cp) {
      ASSERT_TRUE(isLowerCaseTarget(lower)) << std::hex << static_cast<std::uint32_t>(lower);
      // Collects the characters outside ASCII whose lower case is inside it, such as U+0130 to 'i'
      // and U+212A to 'k'. They are found in rising order, and the comparison below goes index by
      // index, so lowerToAscii must list them in that order too.
      if (cp >= 0x80 && lower < 0x80) toAscii.push_back({cp, static_cast<char>(lower)});
    }
  }
  const std::span<const LowerToAscii> generated = lowerToAscii();
  // Has to be an ASSERT: the loop below indexes generated by the size of toAscii.
  ASSERT_EQ(generated.size(), toAscii.size());
  for (std::size_t i = 0; i < toAscii.size(); ++i) {
    EXPECT_EQ(generated[i].from, toAscii[i].from);
    EXPECT_EQ(generated[i].to, toAscii[i].to);
  }
  // Characters nothing maps to: capitals, CJK, punctuation.
  for (const char32_t cp : {char32_t{'A'}, char32_t{'1'}, char32_t{0xC0}, char32_t{0x4E2D}}) {
    // A character that maps only to itself, like '1', does not count as a target; some other
    // character has to map to it.
    EXPECT_FALSE(isLowerCaseTarget(cp)) << std::hex << static_cast<std::uint32_t>(cp);
  }
  EXPECT_TRUE(isLowerCaseTarget('a'));
  EXPECT_TRUE(isLowerCaseTarget(0xE9));
}

TEST(CaseTest, SimpleLowerMapping) {
  // Includes the neighbours of the ASCII letters ('@' and '['), characters with no lower case, and
  // pairs whose UTF-8 lengths differ. A value above U+10FFFF comes back unchanged.
  const std::pair<char32_t, char32_t> cases[] = {
      {'A', 'a'},           {'Z', 'z'},           {'a', 'a'},         {'@', '@'},
      {'[', '['},           {0xC0, 0xE0},         {0xC9, 0xE9},       {0xD7, 0xD7},  // ×
      {0xDF, 0xDF},         {0x1E9E, 0xDF},       {0x130, 'i'},       {0x23A, 0x2C65},
      {0x391, 0x3B1},       {0x3A3, 0x3C3},       {0x3C2, 0x3C2},     {0x410, 0x430},
      {0x42F, 0x44F},       {0x13A0, 0xAB70},     {0x2126, 0x3C9},    {0x212A, 'k'},
      {0xFF21, 0xFF41},     {0x4E2D, 0x4E2D},     {0x10400, 0x10428}, {0x1E900, 0x1E922},
      {0x10FFFF, 0x10FFFF}, {0x110000, 0x110000},
  };
  for (const auto& [cp, lower] : cases) {
    EXPECT_EQ(simpleLower(cp), lower) << std::hex << static_cast<std::uint32_t>(cp);
  }
}

// The sameLength field is the expected return value of toLowerInto: whether each character kept
// its own byte length, which is more than the two totals being equal.
struct LowerCase {
  std::string_view in;
  std::string_view out;
  bool sameLength;
};

TEST(CaseTest, ToLower) {
  const LowerCase cases[] = {
      {"", "", true},
      {"Hello, WORLD 123 @[`{", "hello, world 123 @[`{", true},
      {"\xC3\x80\xC3\x89", "\xC3\xA0\xC3\xA9", true},                  // ÀÉ
      {"\xCE\x91\xCE\xA3\xCE\xA9", "\xCE\xB1\xCF\x83\xCF\x89", true},  // ΑΣΩ
      {"\xD0\x9F\xD0\xA0\xD0\x98", "\xD0\xBF\xD1\x80\xD0\xB8", true},  // ПРИ
      {"\xE4\xB8\xAD\xE6\x96\x87", "\xE4\xB8\xAD\xE6\x96\x87", true},  // 中文
      {"\xC4\xB0stanbul", "istanbul", false},                          // İ shrinks
      {"\xC8\xBA", "\xE2\xB1\xA5", false},                             // Ⱥ grows
      {"\xE2\x84\xAA", "k", false},                                    // Kelvin sign
      {"\xEF\xBF\xBD", "\xEF\xBF\xBD", true},                          // a real U+FFFD
      {"\xFF", "\xEF\xBF\xBD", false},
      {"A\xE4\xB8z", "a\xEF\xBF\xBD\xEF\xBF\xBDz", false},  // a cut character
      {"\xC0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD", false},      // overlong NUL
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", false},
  };
  // Shared by all rows, so each call must replace what the row before left in it.
  std::string out;
  for (const auto& c : cases) {
    EXPECT_EQ(toLowerInto(c.in, out), c.sameLength) << ::testing::PrintToString(std::string(c.in));
    EXPECT_EQ(out, c.out) << ::testing::PrintToString(std::string(c.in));
    EXPECT_EQ(toLower(c.in), c.out);
  }
}

// Character by character through the plain decoder, no fast paths.
bool referenceLower(std::string_view text, std::string& out) {
  out.clear();
  bool sameLength = true;
  while (!text.empty()) {
    const Decoded d = decodeUtf8(text);
    const std::size_t before = out.size();
    // An invalid byte grows from one byte to three here, so any broken input makes the result
    // false.
    appendUtf8(out, d.valid ? simpleLower(d.cp) : kReplacementChar);
    // Compared character by character, because changes can cancel out: İ followed by Ⱥ is 2 + 2
    // bytes and becomes 1 + 3, the same total, yet the result is false. Offsets into the two texts
    // would not agree in between.
    sameLength = sameLength && out.size() - before == static_cast<std::size_t>(d.len);
    text.remove_prefix(static_cast<std::size_t>(d.len));
  }
  return sameLength;
}

TEST(CaseTest, NonAsciiAtEveryPositionAcrossBlocks) {
  const std::string_view inserts[] = {
      "",                  // pure ASCII
      "\xE4\xB8\xAD",      // 中, unchanged
      "\xC3\x89",          // É
      "\xC4\xB0",          // İ, shrinks
      "\xC8\xBA",          // Ⱥ, grows
      "\xE2\x84\xAA",      // Kelvin sign
      "\xF0\x90\x90\x80",  // Deseret, four bytes
      "\xFF",              // invalid
      "\xE4\xB8",          // cut short
      "\xE4\xB8\xAD\xFF\xC3\x89",
  };
  // Has '@', '[', '`' and '{' next to letters, the characters just outside A-Z and a-z, where a
  // range check that is off by one would show. It must stay at least 40 bytes long for the loop
  // below.
  const std::string_view filler = "The QUICK Brown Fox JUMPS @AZ[`az{ over THE LAZY dog 0123";
  std::string out;  // reused, so stale bytes from a longer result would show
  std::string want;
  // Puts each insert at every offset of every filler length up to 40, so it falls at the start, in
  // the middle and at the end of whatever block size a fast path uses. That is 861 placements of
  // 10 inserts, or 8,610 texts.
  for (std::size_t len = 0; len <= 40; ++len) {
    for (std::size_t pos = 0; pos <= len; ++pos) {
      for (std::string_view insert : inserts) {
        std::string text(filler.substr(0, len));
        text.insert(pos, insert);
        const bool wantSame = referenceLower(text, want);
        EXPECT_EQ(toLowerInto(text, out), wantSame) << ::testing::PrintToString(text);
        ASSERT_EQ(out, want) << ::testing::PrintToString(text);
      }
    }
  }
}

TEST(CaseTest, RandomBytesMatchReference) {
  // Bytes drawn mostly from ASCII letters, lead and continuation bytes, so that valid,
  // growing, shrinking and broken sequences all turn up, some long enough to outgrow out.
  const unsigned char alphabet[] = {'A',  'z',  ' ',  0x80, 0x84, 0x90, 0xA0, 0xAA, 0xBA, 0xBF,
                                    0xC0, 0xC3, 0xC4, 0xC8, 0xE2, 0xE4, 0xED, 0xF0, 0xF4, 0xFF};
  // The fixed seed makes a failure repeatable with the same standard library; another library may
  // draw different texts, as the standard leaves the distributions' algorithm open.
  std::mt19937 rng(12345);
  // Both bounds are inclusive, hence the - 1. sizeof equals the number of elements only while they
  // are single bytes.
  std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 1);
  std::uniform_int_distribution<std::size_t> length(0, 300);
  std::string text, out, want;
  for (int round = 0; round < 3000; ++round) {
    text.clear();
    for (std::size_t n = length(rng); n > 0; --n)
      text.push_back(static_cast<char>(alphabet[pick(rng)]));
    const bool wantSame = referenceLower(text, want);
    if (round % 2 == 0) out.clear();  // alternate between fresh and reused output
    EXPECT_EQ(toLowerInto(text, out), wantSame) << ::testing::PrintToString(text);
    ASSERT_EQ(out, want) << ::testing::PrintToString(text);
  }
}

TEST(CaseTest, ReusesOutputCapacity) {
  std::string out;
  out.reserve(4096);
  // An unchanged address after the call shows that toLowerInto wrote into the reserved memory;
  // building a new string and moving it into out would fail here.
  const char* buffer = out.data();
  const std::string text(1000, 'Q');
  toLowerInto(text, out);
  EXPECT_EQ(out, std::string(1000, 'q'));
  EXPECT_EQ(out.data(), buffer);
}

TEST(CaseTest, LowerOffsetMapper) {
  // g İ h Ⱥ <FF> K(elvin) z, whose lower-cased form is g i h ⱥ <FFFD> k z:
  //   original offsets   0 1 3 4 6 7 10  (size 11)
  //   lower-case offsets 0 1 2 3 6 9 10  (size 11)
  const std::string text = "g\xC4\xB0h\xC8\xBA\xFF\xE2\x84\xAAz";
  ASSERT_EQ(toLower(text), "gih\xE2\xB1\xA5\xEF\xBF\xBDkz");
  // Pairs of lower-case offset and original offset. An offset inside a character maps to that
  // character's start: 4 and 5 lie within ⱥ, which begins at 3, so they give 4, where Ⱥ begins.
  // Likewise 7 and 8 lie within the U+FFFD that stands for the FF at 6. Offsets at or past the end
  // give the original size, 11.
  const std::pair<std::size_t, std::size_t> cases[] = {
      {0, 0}, {1, 1}, {2, 3}, {3, 4},   {4, 4},   {5, 4},   {6, 6},
      {7, 6}, {8, 6}, {9, 7}, {10, 10}, {11, 11}, {12, 11}, {1000, 11},
  };
  // One mapper answers the whole table in rising order, each offset twice, and must agree with a
  // new mapper that starts from the beginning. This catches a mapper that moves on too far, for
  // instance past ⱥ when asked for 4 and then for 5.
  LowerOffsetMapper incremental(text);
  for (const auto& [lower, orig] : cases) {
    EXPECT_EQ(LowerOffsetMapper(text).originalOffset(lower), orig) << lower;
    EXPECT_EQ(incremental.originalOffset(lower), orig) << lower;
    EXPECT_EQ(incremental.originalOffset(lower), orig) << "repeated " << lower;
  }
  EXPECT_EQ(LowerOffsetMapper("").originalOffset(0), 0u);
  EXPECT_EQ(LowerOffsetMapper("").originalOffset(5), 0u);
}

TEST(SpaceTest, WhiteSpaceProperty) {
  const char32_t members[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,
                              0x1680, 0x2000, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  // Mostly near misses: the code points on either side of a member or a run, such as 08 and 0E
  // around 09-0D, 84 and 86 around 85, and 200B after 200A. U+FFFD must not count either, or
  // trimming would eat undecodable bytes.
  const char32_t others[] = {0x00,   0x08,   0x0E,   0x1C,   0x1F,   0x21,     0x84,
                             0x86,   0x9F,   0xA1,   0x180E, 0x200B, 0x200C,   0x2060,
                             0xFEFF, 0xFFFD, 0x3001, 0x2FFF, 'a',    0x10FFFF, 0x110000};
  for (char32_t cp : members) EXPECT_TRUE(isWhiteSpace(cp)) << std::hex << std::uint32_t{cp};
  for (char32_t cp : others) EXPECT_FALSE(isWhiteSpace(cp)) << std::hex << std::uint32_t{cp};
}

TEST(SpaceTest, TrimSpace) {
  // Only the ends are trimmed; spaces between other characters stay. The rows with a lone A0 show
  // why the end has to be decoded as a character: A0 is also the last byte of à (C3 A0), so
  // judging by that byte alone would cut such a letter in half.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {" \t\r\n\v\f", ""},
      {"  a b  ", "a b"},
      {"\t/home/x\r\n", "/home/x"},
      {"\xE3\x80\x80x\xE3\x80\x80", "x"},                          // U+3000
      {"\xC2\xA0x\xC2\xA0", "x"},                                  // U+00A0
      {"\xC2\x85x\xE2\x80\xA8\xE2\x80\xAF", "x"},                  // U+0085, U+2028, U+202F
      {"\xE2\x80\x8Bx\xE2\x80\x8B", "\xE2\x80\x8Bx\xE2\x80\x8B"},  // U+200B is not space
      {"a \xE3\x80\x80 b", "a \xE3\x80\x80 b"},
      {" \xFF x \xFF ", "\xFF x \xFF"},  // invalid bytes stop trimming
      {"x \xA0", "x \xA0"},              // a lone continuation byte, not U+00A0
      {"x \xC2", "x \xC2"},              // U+00A0 cut short
      {"\xA0 x", "\xA0 x"},
      {"\xEF\xBF\xBD ", "\xEF\xBF\xBD"},
  };
  for (const auto& [in, want] : cases) {
    EXPECT_EQ(trimSpace(in), want) << ::testing::PrintToString(std::string(in));
  }
}

}  // namespace
}  // namespace ostrevo::text
