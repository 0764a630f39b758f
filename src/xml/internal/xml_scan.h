// Finding the next byte that matters, 64 bytes at a time. Private to the XML reader.
//
// A block of 64 input bytes is classified at once into bit masks (xml_classify.h); the reader
// then jumps from one stop to the next with a shift and a count of trailing zeros instead of
// looking at every byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cpu/cpu.h"
#include "xml/internal/xml_classify.h"

namespace ostrevo::xml::internal {

class Scanner {
 public:
  // The classifier of the widest vector code the processor runs (cpu::level()); every one
  // gives the same masks.
  Scanner() {
    static constexpr void (*kByLevel[])(const char*, Masks*) = {classifyPlain, classifySse2,
                                                                classifyAvx2, classifyAvx512};
    static_assert(static_cast<std::size_t>(cpu::Level::kAvx512) == 3, "one a level, in order");
    classify_ = kByLevel[static_cast<std::size_t>(cpu::level())];
  }
  // New input: what was classified before may no longer be there.
  void forget() { base_ = 0; }

  // The first byte in [p, end) that `stop` marks, or end when there is none.
  const char* next(const char* p, const char* end, unsigned long long Masks::*stop) {
    for (;;) {
      // One unsigned compare tells whether p lies in the block; after forget() it never does.
      const std::size_t off = static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(p) - base_);
      if (off < masks_.span) {
        // The masks speak for the bytes before the span's end; a character the block's end
        // cuts off starts there, and the next block, loaded from there, holds it whole.
        const std::size_t left = masks_.span - off;
        const unsigned long long m = masks_.*stop >> off;
        const std::size_t at = m != 0 ? static_cast<std::size_t>(__builtin_ctzll(m)) : kBlock;
        if (at < left) return at < static_cast<std::size_t>(end - p) ? p + at : end;
        if (static_cast<std::size_t>(end - p) <= left) return end;
        p += left;
      }
      load(p, end);
    }
  }
  // Whether the byte at q, which next() just returned (q != end), is 0x80 or above: known from
  // the masks, with no wait for the byte itself.
  bool nonAsciiAt(const char* q) const {
    return (masks_.nonAscii >> (reinterpret_cast<std::uintptr_t>(q) - base_) & 1) != 0;
  }

 private:
  static constexpr std::size_t kBlock = 64;

  void load(const char* p, const char* end) {
    base_ = reinterpret_cast<std::uintptr_t>(p);
    if (static_cast<std::size_t>(end - p) >= kBlock) {
      classify_(p, &masks_);
      return;
    }
    // The last bytes: padded with NULs, a stop of every kind; next() never goes past end.
    char tail[kBlock] = {};
    std::memcpy(tail, p, static_cast<std::size_t>(end - p));
    classify_(tail, &masks_);
  }

  void (*classify_)(const char*, Masks*) = classifySse2;
  std::uintptr_t base_ = 0;  // where the classified block starts; 0 for none
  Masks masks_ = {};
};

}  // namespace ostrevo::xml::internal
