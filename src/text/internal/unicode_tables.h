// Unicode tables behind simpleLower, isWhiteSpace and the lower-case targets, generated from the
// Unicode Character Database by tools/gen_unicode_tables.py into unicode_tables.cpp. Private to
// src/text/.
//
// The lower-case mapping is a two-stage table: kLowerBlockIndex[cp >> kLowerBlockShift] picks
// a block of kLowerDelta, and that block holds simpleLower(cp) - cp for each code point in
// it. Block 0 is all zeros and is shared by every block without a mapping, so a zero block
// index alone tells that a whole run of 256 code points maps to itself.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text/case.h"

namespace ostrevo::text::internal {

inline constexpr int kLowerBlockShift = 8;
inline constexpr std::size_t kLowerBlockSize = std::size_t{1} << kLowerBlockShift;
inline constexpr std::size_t kLowerBlockCount = 0x110000 >> kLowerBlockShift;

extern const std::uint8_t kLowerBlockIndex[kLowerBlockCount];
extern const std::int32_t kLowerDelta[][kLowerBlockSize];

// Requires cp <= U+10FFFF.
inline char32_t lowerMapping(char32_t cp) {
  return static_cast<char32_t>(
      static_cast<std::int32_t>(cp) +
      kLowerDelta[kLowerBlockIndex[cp >> kLowerBlockShift]][cp & (kLowerBlockSize - 1)]);
}

// Every character that some other character lower-cases to, in ascending order.
extern const char32_t kLowerTargets[];
extern const std::size_t kLowerTargetCount;

// The characters outside ASCII whose lower-case form is an ASCII letter, in ascending order.
extern const LowerToAscii kLowerToAscii[];
extern const std::size_t kLowerToAsciiCount;

struct CodeRange {
  char32_t first;
  char32_t last;  // inclusive
};

// The White_Space ranges in ascending order.
extern const CodeRange kWhiteSpace[];
extern const std::size_t kWhiteSpaceCount;

}  // namespace ostrevo::text::internal
