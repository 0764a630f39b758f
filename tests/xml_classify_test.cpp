// The 64-byte block classifiers: each vector one against classifyPlain(), the definition; the
// definition itself on the bytes that matter; and the Scanner over them, which must never pass
// a byte that needs a look.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "cpu/cpu.h"
#include "xml/internal/xml_chars.h"
#include "xml/internal/xml_classify.h"
#include "xml/internal/xml_scan.h"
#include "xml_harness.h"

namespace ostrevo::xml {
namespace {

using namespace internal;

using test::kVectorClassifiers;
using test::VectorClassifier;

class VectorClassifierTest : public ::testing::TestWithParam<VectorClassifier> {};

std::string describe(std::string_view bytes, unsigned carry) {
  std::string s = "carry " + std::to_string(carry) + ", bytes";
  static const char kHex[] = "0123456789ABCDEF";
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    s += ' ';
    s += kHex[b >> 4];
    s += kHex[b & 15];
  }
  return s;
}

// Every byte value at every place of a block and of the three bytes after it, over a
// background of each kind, and random blocks; windows of valid text of every character length,
// as they are and changed; every second, third and fourth byte of a character the block's end
// cuts off: each vector classifier gives the plain definition's masks and carry, for every
// carry in. A classifier this processor cannot run is reported skipped.
TEST_P(VectorClassifierTest, GivesThePlainMasks) {
  const VectorClassifier& tier = GetParam();
  if (!tier.available()) GTEST_SKIP() << "this processor has no " << tier.name;
  int failures = 0;
  // `bytes` is the block and the three bytes after it.
  auto expectSameMasks = [&](const char* bytes, unsigned carry) {
    Masks plain, vector;
    classifyPlain(bytes, bytes + 64, carry, &plain);
    tier.classify(bytes, bytes + 64, carry, &vector);
    if (plain == vector || ++failures > 10) return;
    ADD_FAILURE() << describe(std::string_view(bytes, 67), carry);
  };
  auto allCarries = [&](const char* bytes) {
    for (unsigned carry = 0; carry <= 3; ++carry) expectSameMasks(bytes, carry);
  };
  for (const char background : {'a', ' ', '<', '\x80', '\xE4'}) {
    for (int b = 0; b < 256; ++b) {
      for (int at = 0; at < 67; ++at) {
        char bytes[67];
        std::fill(bytes, bytes + 67, background);
        bytes[at] = static_cast<char>(b);
        allCarries(bytes);
      }
    }
  }
  std::mt19937 rng(7);
  for (int i = 0; i < 4000; ++i) {
    char bytes[67];
    for (char& c : bytes) c = static_cast<char>(rng() % 2 == 0 ? rng() : 0x80 + rng() % 0x80);
    allCarries(bytes);
  }
  // A character that the block's end cuts off, its lead at 61, 62 or 63 and each second byte
  // (the ranges of E0, ED, F0 and F4 included) and third and fourth bytes that complete or
  // break it, EF BF BE and EF BF BF among them; before it, whole characters.
  const unsigned char kLeads[] = {0x80, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xEC,
                                  0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xFF};
  const unsigned char kLater[] = {0x80, 0x8F, 0xBE, 0xBF, 'x'};
  for (int leadAt = 61; leadAt < 64; ++leadAt) {
    for (const unsigned char lead : kLeads) {
      for (int second = 0; second < 256; ++second) {
        for (const unsigned char third : kLater) {
          for (const unsigned char fourth : kLater) {
            char bytes[67];
            for (int i = 0; i + 3 <= 61; i += 3) std::copy_n("\xE4\xB8\xAD", 3, bytes + i);
            std::fill(bytes + 60, bytes + 67, 'y');
            bytes[leadAt] = static_cast<char>(lead);
            bytes[leadAt + 1] = static_cast<char>(second);
            bytes[leadAt + 2] = static_cast<char>(third);
            bytes[leadAt + 3] = static_cast<char>(fourth);
            expectSameMasks(bytes, 0);
          }
        }
      }
    }
  }
  // Text of valid characters of every length, every window of it (so that blocks start and
  // end inside characters), with the carry a block that starts there would have (its leading
  // continuation bytes) and every other, as it is and with one byte changed to each kind of
  // lead or continuation byte, or with U+FFFE/U+FFFF put in, the three bytes after the block
  // included. The second text is Chinese-like: none of its characters starts with E0, ED, F0
  // or F4 or holds EF BF, though BF comes in some (U+4FFF, U+FF3F).
  const std::vector<const char*> kMixed = {"a",
                                           "\xC3\xA9",
                                           "\xE4\xB8\xAD",
                                           "\xEF\xBC\x8C",
                                           "\xE0\xA4\x85",
                                           "\xED\x9F\xBF",
                                           "\xEE\x80\x80",
                                           "\xF0\x9F\x98\x80",
                                           "\xF4\x8F\xBF\xBF",
                                           "\xEF\xBF\xBD",
                                           " ",
                                           "<"};
  const std::vector<const char*> kChinese = {"\xE4\xB8\xAD", "\xE4\xBF\xBF", "\xEF\xBC\xBF",
                                             "\xE6\x96\x87", "\xEF\xBC\x8C", "a"};
  const unsigned char kChanges[] = {0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBE, 0xBF, 0xC0, 0xC1, 0xC2,
                                    0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF, 'x',  0};
  for (const auto& chars : {kMixed, kChinese}) {
    std::string text;
    for (int i = 0; i < 400; ++i) text += chars[rng() % chars.size()];
    for (std::size_t at = 0; at + 67 <= text.size(); ++at) {
      char bytes[67];
      std::copy_n(text.begin() + static_cast<std::ptrdiff_t>(at), 67, bytes);
      allCarries(bytes);
      const std::size_t where = rng() % 67;
      unsigned carry = 0;
      while (carry < 3 && (byteAt(bytes + carry) & 0xC0) == 0x80) ++carry;
      for (const unsigned char change : kChanges) {
        char changed[67];
        std::copy_n(bytes, 67, changed);
        changed[where] = static_cast<char>(change);
        expectSameMasks(changed, carry);
      }
      for (const std::string_view notChar : {"\xEF\xBF\xBE", "\xEF\xBF\xBF"}) {
        char changed[67];
        std::copy_n(bytes, 67, changed);
        std::copy(notChar.begin(), notChar.end(), changed + where % 65);
        expectSameMasks(changed, carry);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(XmlClassifyTest, VectorClassifierTest,
                         ::testing::ValuesIn(kVectorClassifiers),
                         [](const ::testing::TestParamInfo<VectorClassifier>& param) {
                           return std::string(param.param.name);
                         });

// The definition itself, on the bytes that matter.
TEST(XmlClassifyTest, PlainMasksOfTheBytesThatMatter) {
  char bytes[67];
  std::fill(bytes, bytes + 67, 'x');
  const std::string_view probe = "<>&]\r\t\n\"'=/:_-.9Z\x01\x80";
  std::copy(probe.begin(), probe.end(), bytes);
  Masks m;
  classifyPlain(bytes, bytes + 64, 0, &m);
  auto bitsOf = [&](std::uint64_t mask) {
    std::string s;
    for (std::size_t i = 0; i < probe.size(); ++i) s += (mask >> i & 1) != 0 ? '1' : '0';
    return s;
  };
  //                        <>&]\r\t\n"'=/:_-.9Z\1\x80
  EXPECT_EQ(bitsOf(m.notName),
            "111111111110000001"
            "1");
  EXPECT_EQ(bitsOf(m.text),
            "101110000000000001"
            "1");
  EXPECT_EQ(bitsOf(m.cdata),
            "000110000000000001"
            "1");
  EXPECT_EQ(bitsOf(m.value),
            "101011111000000001"
            "1");
  EXPECT_EQ(bitsOf(m.nonAscii),
            "000000000000000000"
            "1");
  EXPECT_EQ(m.carry, 0u);
}

// Which non-ASCII bytes need a look, and the carry: a block of 'x' with `start` at its start,
// `end` at its end and `after` after it.
TEST(XmlClassifyTest, PlainLooksAndCarry) {
  const struct {
    std::string_view start;
    unsigned carryIn;
    std::string_view end;
    std::string_view after;
    std::string_view look;  // per byte of start, then of end: 1 where it needs a look
    unsigned carry;
  } kCases[] = {
      // Cut off by the block's end, completed after it or not.
      {"", 0, "\xE4", "\xB8\xAD", "0", 2},
      {"", 0, "\xE4\xB8", "\xAD", "00", 1},
      {"", 0, "\xF0\x9F\x98", "\x80", "000", 1},
      {"", 0, "\xF0", "\x9F\x98\x80", "0", 3},
      {"", 0, "\xC3", "\xA9", "0", 1},
      {"", 0, "\xE4", "\xB8", "1", 0},    // the input's end: zeros after it
      {"", 0, "\xE4\xB8", "x", "11", 0},  // a lead alone, then a continuation byte alone
      {"", 0, "\xE4", "\xE4\xB8\xAD", "1", 0},
      // Second bytes that rule a character out, across the block's end.
      {"", 0, "\xE0", "\xA0\x80", "0", 2},
      {"", 0, "\xE0", "\x9F\x80", "1", 0},
      {"", 0, "\xED", "\x9F\xBF", "0", 2},
      {"", 0, "\xED", "\xA0\x80", "1", 0},
      {"", 0, "\xF0", "\x8F\xBF\xBF", "1", 0},
      {"", 0, "\xF4", "\x8F\xBF\xBF", "0", 3},
      {"", 0, "\xF4", "\x90\x80\x80", "1", 0},
      {"", 0, "\xC0", "\x80", "1", 0},
      {"", 0, "\xF5", "\x80\x80\x80", "1", 0},
      // U+FFFE and U+FFFF across it; U+FFFD is a character.
      {"", 0, "\xEF\xBF", "\xBE", "11", 0},
      {"", 0, "\xEF", "\xBF\xBF", "1", 0},
      {"", 0, "\xEF", "\xBF\xBD", "0", 2},
      // Whole in the block: no carry whatever follows.
      {"", 0, "\xE4\xB8\xAD", "\x80\x80\x80", "000", 0},
      // Continuation bytes at the start: carried, or alone.
      {"\x80\x80", 2, "", "", "00", 0},
      {"\x80\x80", 1, "", "", "01", 0},
      {"\x80\xE4\xB8\xAD", 1, "", "", "0000", 0},
      {"\x80\xE4\xB8\xAD", 0, "", "", "1111", 0},
      // One bad character among good ones: every non-ASCII byte past the carry needs a look.
      {"\xE4\xB8\xAD\xE4\xB8x\xC3\xA9", 0, "", "", "11111011", 0},
      {"\x80\xE4\xB8\xAD\xE4\xB8x", 1, "", "", "0111110", 0},
      {"\x80\xE4\xB8\xAD", 1, "\xE4", "\xB8", "01111", 0},
  };
  for (const auto& c : kCases) {
    char bytes[67] = {};
    std::fill(bytes, bytes + 64, 'x');
    std::copy(c.start.begin(), c.start.end(), bytes);
    std::copy(c.end.begin(), c.end.end(), bytes + 64 - c.end.size());
    std::copy(c.after.begin(), c.after.end(), bytes + 64);
    Masks m;
    classifyPlain(bytes, bytes + 64, c.carryIn, &m);
    std::string look;
    for (std::size_t i = 0; i < c.start.size(); ++i) look += (m.text >> i & 1) != 0 ? '1' : '0';
    for (std::size_t i = 64 - c.end.size(); i < 64; ++i) look += (m.text >> i & 1) != 0 ? '1' : '0';
    const std::string what = describe(std::string_view(bytes, 67), c.carryIn);
    EXPECT_EQ(look, c.look) << what;
    EXPECT_EQ(m.carry, c.carry) << what;
    EXPECT_EQ(m.text, m.cdata) << what;
    EXPECT_EQ(m.text & ~m.nonAscii, 0u) << what;
  }
}

// The Scanner as the reader drives it, over text of characters of every length with bad ones
// among them, from every place and cut at every place after it, at each processor level: next()
// never passes the first byte from where the reader stands that the definition, one character
// at a time over the input given, says needs a look (here: '<' or a non-ASCII byte that is not
// part of a whole XML character before the input's end); before it, it may stop only at the
// start of a whole non-ASCII character (in a block with a bad one, or near the input's end).
TEST(XmlClassifyTest, ScannerStopsWhereTheCharactersSay) {
  std::mt19937 rng(11);
  const std::vector<std::string_view> kChars = {"a",
                                                "<",
                                                "\xC3\xA9",
                                                "\xE4\xB8\xAD",
                                                "\xE4\xB8\xAD",
                                                "\xE4\xB8\xAD",
                                                "\xEF\xBF\xBD",
                                                "\xF0\x9F\x98\x80",
                                                "\xE0\xA4\x85",
                                                "\xED\x9F\xBF"};
  const std::vector<std::string_view> kBad = {"\x80",         "\xE4\xB8", "\xEF\xBF\xBE",
                                              "\xED\xA0\x80", "\xC0\x80", "\xF5"};
  std::string text;
  while (text.size() < 300) {
    text += rng() % 25 == 0 ? kBad[rng() % kBad.size()] : kChars[rng() % kChars.size()];
  }
  // Where the reader, one character at a time from `from` over [from, end), must stop next.
  auto expectedStop = [&](std::size_t from, std::size_t end) {
    std::size_t i = from;
    char32_t cp;
    while (i < end) {
      const unsigned char c = byteAt(text.data() + i);
      if (c == '<') return i;
      if (c < 0x80) {
        ++i;
        continue;
      }
      const int n = charLength(text.data() + i, text.data() + end, &cp);
      if (n == 0) return i;
      i += static_cast<std::size_t>(n);
    }
    return end;
  };
  // Whether the characters from `from` (all whole before `end`) have one starting at `at`.
  auto boundary = [&](std::size_t from, std::size_t at, std::size_t end) {
    std::size_t i = from;
    char32_t cp;
    while (i < at) {
      i += byteAt(text.data() + i) < 0x80
               ? 1
               : static_cast<std::size_t>(charLength(text.data() + i, text.data() + end, &cp));
    }
    return i == at;
  };
  for (const cpu::Level level :
       {cpu::Level::kScalar, cpu::Level::kSse2, cpu::Level::kAvx2, cpu::Level::kAvx512}) {
    if (level > cpu::level()) continue;
    const cpu::Limit limit(level);
    int failures = 0;
    for (std::size_t start = 0; start < text.size(); ++start) {
      if ((byteAt(text.data() + start) & 0xC0) == 0x80) continue;  // the reader stands at a lead
      for (std::size_t end = start; end <= text.size(); ++end) {
        Scanner scan;
        const char* p = text.data() + start;
        const char* const last = text.data() + end;
        while (p != last) {
          const char* q = scan.next(p, last, &Masks::text);
          const std::size_t from = static_cast<std::size_t>(p - text.data());
          const std::size_t want = expectedStop(from, end);
          const auto at = static_cast<std::size_t>(q - text.data());
          if (at != want && !(at < want && byteAt(q) >= 0x80 && boundary(from, at, end)) &&
              ++failures <= 5) {
            ADD_FAILURE() << "level " << static_cast<int>(level) << ", text from " << start
                          << " to " << end << ": stop at " << q - text.data() << ", not " << want;
          }
          if (q == last) break;
          // The reader goes on past the stop: one character or, where there is none, a byte.
          char32_t cp;
          const int n = byteAt(q) < 0x80 ? 1 : charLength(q, last, &cp);
          p = q + (n != 0 ? n : 1);
          while (p != last && (byteAt(p) & 0xC0) == 0x80 && n == 0) ++p;
        }
      }
    }
  }
}

}  // namespace
}  // namespace ostrevo::xml
