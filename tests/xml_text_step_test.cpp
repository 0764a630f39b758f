// The step that reads a few words of plain text between two tags at once
// (simd::plainTextLength), against its definition: a byte and a character at a time, by the
// reader's own UTF-8 decoding. XmlReaderTest.ShortTextBetweenTagsReadsAsItDoesByteByByte holds
// the reader that takes the step to the reading that never does.
#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>
#include <random>
#include <string>
#include <string_view>

#include "xml/internal/xml_chars.h"
#include "xml/internal/xml_simd.h"

namespace ostrevo::xml {
namespace {

using namespace internal;

// The step: where the first '<' of the 32 bytes is when all before it is
// character data with nothing to look at, by a byte at a time (32 for none, and for characters
// from U+10000 up, which it leaves to the long way). Every byte value at every place over
// backgrounds of ASCII, two- and three-byte characters with a '<' at every place, and random
// windows of text with every kind of character, U+FFFE and U+FFFF, and '<'.
TEST(XmlTextStepTest, PlainTextLengthIsTheDefinitions) {
  auto byDefinition = [](const char* p) -> std::size_t {
    for (std::size_t i = 0; i < 32;) {
      const auto c = static_cast<unsigned char>(p[i]);
      if (c == '<') return i;
      if (c < 0x80) {
        if ((c < ' ' && c != '\t' && c != '\n') || c == '&' || c == ']') return 32;
        ++i;
        continue;
      }
      char32_t cp;
      const int n = charLength(p + i, p + 32, &cp);
      if (n == 0 || cp >= 0x10000) return 32;
      i += static_cast<std::size_t>(n);
    }
    return 32;
  };
  auto expectSame = [&](const char* p, const std::string& what) {
    const std::size_t want = byDefinition(p);
    const std::size_t got = simd::plainTextLength(p);
    EXPECT_EQ(got, want) << what << ": " << ::testing::PrintToString(std::string(p, 32));
    return got == want;
  };
  for (const std::string_view filler : {"a", "\xC3\xA9", "\xE4\xB8\xAD", "\xEF\xBC\x8C"}) {
    for (std::size_t lt = 0; lt <= 32; ++lt) {
      std::string window;
      while (window.size() < 40) window += filler;
      if (lt < 32) window[lt] = '<';
      for (std::size_t at = 0; at < 32; ++at) {
        for (int b = 0; b < 256; ++b) {
          std::string changed = window;
          changed[at] = static_cast<char>(b);
          if (!expectSame(changed.data(), "byte " + std::to_string(b) + " at " +
                                              std::to_string(at) + ", '<' at " +
                                              std::to_string(lt))) {
            return;
          }
        }
      }
    }
  }
  std::mt19937 rng(13);
  const std::string_view kChars[] = {"a",
                                     "\xC2\x80",
                                     "\xC3\xA9",
                                     "\xE4\xB8\xAD",
                                     "\xE0\xA4\x85",
                                     "\xED\x9F\xBF",
                                     "\xEF\xBF\xBD",
                                     "\xEF\xBF\xA5",
                                     "\xEF\xBF\xBE",
                                     "\xEF\xBF\xBF",
                                     "\xF0\x9F\x98\x80",
                                     "\t",
                                     "\n",
                                     " ",
                                     "<",
                                     "<",
                                     "<"};
  std::string text;
  for (int i = 0; i < 4000; ++i) text += kChars[rng() % std::size(kChars)];
  for (std::size_t at = 0; at + 32 <= text.size(); ++at) {
    if (!expectSame(text.data() + at, "window at " + std::to_string(at))) return;
  }
}

}  // namespace
}  // namespace ostrevo::xml
