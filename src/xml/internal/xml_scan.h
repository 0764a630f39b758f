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
    static constexpr Classify kByLevel[] = {classifyPlain, classifySse2, classifyAvx2,
                                            classifyAvx512};
    static_assert(static_cast<std::size_t>(cpu::Level::kAvx512) == 3, "one a level, in order");
    classify_ = kByLevel[static_cast<std::size_t>(cpu::level())];
  }
  // New input: what was classified before may no longer be there.
  void forget() { base_ = 0; }

  // The first byte in [p, end) that `stop` marks, or end when there is none. p is at a
  // character boundary: the reader stops only at bytes at or after its own place, and its
  // place is always a boundary, so a block that starts there or right after a block it ran
  // through (with that block's carry) is read from a boundary.
  const char* next(const char* p, const char* end, unsigned long long Masks::*stop) {
    // One unsigned compare tells whether p lies in the block; after forget() it never does.
    const std::size_t off = static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(p) - base_);
    if (off < kBlock) {
      const unsigned long long m = masks_.*stop >> off;
      if (m != 0) return stopAt(p, end, static_cast<std::size_t>(__builtin_ctzll(m)));
    }
    return further(p, end, stop, off);
  }
  // Whether the byte at q, which next() just returned (q != end), is 0x80 or above: known from
  // the masks, with no wait for the byte itself.
  bool nonAsciiAt(const char* q) const {
    return (masks_.nonAscii >> (reinterpret_cast<std::uintptr_t>(q) - base_) & 1) != 0;
  }

 private:
  static constexpr std::size_t kBlock = 64;
  static constexpr std::size_t kAfter = 3;  // what a character the block's end cuts off may need
  using Classify = void (*)(const char*, const char*, unsigned, Masks*);

  static const char* stopAt(const char* p, const char* end, std::size_t at) {
    return at < static_cast<std::size_t>(end - p) ? p + at : end;
  }
  // next() where the stop is not in the rest of the block: the blocks after it, each with the
  // carry of the one before; or, where p is not in the block, a block loaded from p.
  [[gnu::noinline]] const char* further(const char* p, const char* end,
                                        unsigned long long Masks::*stop, std::size_t off) {
    if (off < kBlock) {
      const std::size_t left = kBlock - off;
      if (static_cast<std::size_t>(end - p) <= left) return end;
      p += left;
      load(p, end, masks_.carry);
    } else {
      load(p, end, 0);
    }
    for (;;) {
      const unsigned long long m = masks_.*stop;
      if (m != 0) return stopAt(p, end, static_cast<std::size_t>(__builtin_ctzll(m)));
      if (static_cast<std::size_t>(end - p) <= kBlock) return end;
      p += kBlock;
      load(p, end, masks_.carry);
    }
  }
  void load(const char* p, const char* end, unsigned carry) {
    base_ = reinterpret_cast<std::uintptr_t>(p);
    const std::size_t size = static_cast<std::size_t>(end - p);
    if (size >= kBlock + kAfter) {
      classify_(p, p + kBlock, carry, &masks_);
      return;
    }
    // The last bytes: padded with NULs, a stop of every kind (next() never goes past end), and
    // not part of any character.
    char tail[kBlock + kAfter] = {};
    std::memcpy(tail, p, size);
    classify_(tail, tail + kBlock, carry, &masks_);
  }

  Classify classify_ = classifySse2;
  std::uintptr_t base_ = 0;  // where the classified block starts; 0 for none
  Masks masks_ = {};
};

}  // namespace ostrevo::xml::internal
