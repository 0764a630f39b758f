// The 64-byte block classifiers: each vector one against classifyPlain(), the definition, and
// the definition itself on the bytes that matter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "xml/internal/xml_classify.h"
#include "xml_harness.h"

namespace ostrevo::xml {
namespace {

using namespace internal;

using test::kVectorClassifiers;
using test::VectorClassifier;

class VectorClassifierTest : public ::testing::TestWithParam<VectorClassifier> {};

// Every byte value at every place of a block, over a background of each kind, and random
// blocks: each vector classifier gives the plain definition's masks. A classifier this
// processor cannot run is reported skipped.
TEST_P(VectorClassifierTest, GivesThePlainMasks) {
  const VectorClassifier& tier = GetParam();
  if (!tier.available()) GTEST_SKIP() << "this processor has no " << tier.name;
  auto expectSameMasks = [&](const char* block, const std::string& what) {
    Masks plain, vector;
    classifyPlain(block, &plain);
    tier.classify(block, &vector);
    EXPECT_TRUE(plain == vector) << what;
  };
  for (const char background : {'a', ' ', '<', '\xE4'}) {
    for (int b = 0; b < 256; ++b) {
      for (int at = 0; at < 64; ++at) {
        char block[64];
        std::fill(block, block + 64, background);
        block[at] = static_cast<char>(b);
        expectSameMasks(block, "byte " + std::to_string(b) + " at " + std::to_string(at));
      }
    }
  }
  std::mt19937 rng(7);
  for (int i = 0; i < 2000; ++i) {
    char block[64];
    for (char& c : block) c = static_cast<char>(rng());
    expectSameMasks(block, "random block " + std::to_string(i));
  }
  // Text of valid characters of every length, every window of it (so that blocks start and
  // end inside characters), as it is and with one byte changed to each kind of lead or
  // continuation byte, or with U+FFFE/U+FFFF put in. The second text is Chinese-like: none of
  // its characters starts with E0, ED, F0 or F4 or holds EF BF, though BF comes in some (U+4FFF,
  // U+FF3F), so only a change or a U+FFFE/U+FFFF put in calls for a look at second bytes.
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
                                    0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF, 'x'};
  for (const auto& chars : {kMixed, kChinese}) {
    std::string text;
    for (int i = 0; i < 400; ++i) text += chars[rng() % chars.size()];
    for (std::size_t at = 0; at + 64 <= text.size(); ++at) {
      char block[64];
      std::copy(text.begin() + static_cast<std::ptrdiff_t>(at),
                text.begin() + static_cast<std::ptrdiff_t>(at) + 64, block);
      expectSameMasks(block, "window at " + std::to_string(at));
      const std::size_t where = rng() % 64;
      for (const unsigned char change : kChanges) {
        char changed[64];
        std::copy(block, block + 64, changed);
        changed[where] = static_cast<char>(change);
        expectSameMasks(changed, "window at " + std::to_string(at) + ", byte " +
                                     std::to_string(where) + " changed to " +
                                     std::to_string(change));
      }
      for (const std::string_view notChar : {"\xEF\xBF\xBE", "\xEF\xBF\xBF"}) {
        char changed[64];
        std::copy(block, block + 64, changed);
        std::copy(notChar.begin(), notChar.end(), changed + where % 62);
        expectSameMasks(changed, "U+FFFE/U+FFFF at " + std::to_string(where % 62));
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
  char block[64];
  std::fill(block, block + 64, 'x');
  const std::string_view probe = "<>&]\r\t\n\"'=/:_-.9Z\x01\x80";
  std::copy(probe.begin(), probe.end(), block);
  Masks m;
  classifyPlain(block, &m);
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
  EXPECT_EQ(m.span, 64u);
  // The span ends where a lead byte starts a character the block's end cuts off, whole or not.
  const struct {
    std::string_view end;
    unsigned span;
  } kEnds[] = {
      {"\xE4", 63},         {"\xE4\xB8", 62}, {"\xF0\x9F\x98", 61},
      {"\xC3", 63},         {"\xE4x", 62},    {"\xE4\xE4", 62},
      {"\xF0x\xE4", 61},    {"\xE0\x80", 62}, {"\xC3\xA9", 64},
      {"\xE4\xB8\xAD", 64}, {"\xC0", 64},     {"\xF5", 64},
      {"\xFF", 64},         {"\xB8", 64},     {"x", 64},
  };
  for (const auto& e : kEnds) {
    std::fill(block, block + 64, 'x');
    std::copy(e.end.begin(), e.end.end(), block + 64 - e.end.size());
    classifyPlain(block, &m);
    EXPECT_EQ(m.span, e.span) << ::testing::PrintToString(e.end);
  }
}

}  // namespace
}  // namespace ostrevo::xml
