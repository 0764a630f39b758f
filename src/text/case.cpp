#include "text/case.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "text/internal/unicode_tables.h"
#include "text/utf8.h"

namespace ostrevo::text {

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101;
constexpr std::uint64_t kHighBits = 0x8080808080808080;
constexpr std::size_t kBlock = 16;

// U+FFFD, which stands in for each invalid byte.
constexpr char kReplacementUtf8[3] = {'\xEF', '\xBF', '\xBD'};

std::uint64_t load64(const unsigned char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

void store64(char* p, std::uint64_t v) { std::memcpy(p, &v, sizeof v); }

// Lower-cases eight ASCII bytes at once. Every byte is below 0x80, so adding a constant below
// 0x80 to each never carries into the next byte, and the top bit of each sum tells whether
// the byte reached 'A' or passed 'Z'; the result does not depend on byte order.
std::uint64_t lowerAscii8(std::uint64_t x) {
  const std::uint64_t atLeastA = x + kOnes * (0x80 - 'A');
  const std::uint64_t pastZ = x + kOnes * (0x80 - 'Z' - 1);
  return x | ((atLeastA & ~pastZ & kHighBits) >> 2);
}

// The number of bytes in memory order before the first one whose top bit is set in high
// (which is non-zero and holds top bits only).
std::size_t asciiPrefixLength(std::uint64_t high) {
  const int bits =
      std::endian::native == std::endian::little ? std::countr_zero(high) : std::countl_zero(high);
  return static_cast<std::size_t>(bits) / 8;
}

char lowerAscii(unsigned char b) {
  return static_cast<char>(b + (static_cast<unsigned char>(b - 'A') < 26 ? 0x20 : 0));
}

// decodeUtf8 with the two- and three-byte forms done in line, since they make up nearly all
// non-ASCII text. Range checks on the decoded value reject overlong forms and surrogates just
// as the lead-byte rules of decodeUtf8 do. Out-parameters rather than a Decoded keep GCC
// from building the struct on the stack in the hot loop.
bool decodeFast(const unsigned char* s, std::size_t n, char32_t& cp, std::size_t& len) {
  const unsigned b0 = s[0];
  if (b0 >= 0xE0 && b0 <= 0xEF && n >= 3) {
    const unsigned b1 = s[1], b2 = s[2];
    cp = ((b0 & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F);
    len = 3;
    if ((b1 & 0xC0) == 0x80 && (b2 & 0xC0) == 0x80 && cp >= 0x800 && cp - 0xD800 >= 0x800) {
      return true;
    }
  } else if (b0 >= 0xC2 && b0 <= 0xDF && n >= 2 && (s[1] & 0xC0) == 0x80) {
    cp = ((b0 & 0x1F) << 6) | (s[1] & 0x3Fu);
    len = 2;
    return true;
  }
  const Decoded d = decodeUtf8(s, n);
  cp = d.cp;
  len = static_cast<std::size_t>(d.len);
  return d.valid;
}

// Copies one character of 1 to 4 bytes without a call to memcpy.
void copyChar(char* w, const unsigned char* s, std::size_t len) {
  w[0] = static_cast<char>(s[0]);
  if (len > 1) w[1] = static_cast<char>(s[1]);
  if (len > 2) w[2] = static_cast<char>(s[2]);
  if (len > 3) w[3] = static_cast<char>(s[3]);
}

// Length in bytes of the lower-cased form of the character (or invalid byte) d.
int loweredLength(const Decoded& d) {
  if (!d.valid) return static_cast<int>(sizeof kReplacementUtf8);
  return encodedLength(internal::lowerMapping(d.cp));
}

}  // namespace

char32_t simpleLower(char32_t cp) { return cp > 0x10FFFF ? cp : internal::lowerMapping(cp); }

bool isLowerCaseTarget(char32_t cp) {
  return std::binary_search(internal::kLowerTargets,
                            internal::kLowerTargets + internal::kLowerTargetCount, cp);
}

std::span<const LowerToAscii> lowerToAscii() {
  return {internal::kLowerToAscii, internal::kLowerToAsciiCount};
}

bool toLowerInto(std::string_view text, std::string& out) {
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();

  // out is written through a pointer, keeping at least as many bytes free as input remains,
  // so that ASCII and characters that do not grow need no check; only a growing character
  // asks for room. A string left long enough by an earlier call is reused without zeroing
  // it again, and the final resize only shrinks.
  if (out.size() < n) {
    if (out.capacity() < n) out.clear();  // nothing in it is worth copying
    out.resize(n);
  }
  char* w = out.data();
  char* wEnd = w + out.size();
  auto makeRoom = [&](std::size_t inLen, std::size_t outLen, std::size_t i) {
    const std::size_t need = outLen + (n - i - inLen);
    if (static_cast<std::size_t>(wEnd - w) >= need) return;
    const std::size_t used = static_cast<std::size_t>(w - out.data());
    out.resize(std::max(used + need, out.size() + out.size() / 2));
    w = out.data() + used;
    wEnd = out.data() + out.size();
  };

  bool sameLength = true;
  std::size_t i = 0;
  while (i < n) {
    while (n - i >= kBlock) {
      const std::uint64_t a = load64(in + i);
      const std::uint64_t b = load64(in + i + 8);
      if (((a | b) & kHighBits) != 0) break;
      store64(w, lowerAscii8(a));
      store64(w + 8, lowerAscii8(b));
      i += kBlock;
      w += kBlock;
    }
    if (i == n) break;
    if (n - i >= 8) {
      // Lower the ASCII bytes before the first non-ASCII one in a single step. All eight
      // bytes are stored (there is room for them); those past the ASCII prefix are garbage
      // that the next writes overwrite.
      const std::uint64_t a = load64(in + i);
      const std::uint64_t high = a & kHighBits;
      store64(w, lowerAscii8(a & ~kHighBits));
      const std::size_t prefix = high == 0 ? 8 : asciiPrefixLength(high);
      i += prefix;
      w += prefix;
      if (prefix == 8) continue;
    } else if (in[i] < 0x80) {
      *w++ = lowerAscii(in[i++]);
      continue;
    }
    // A run of non-ASCII characters, such as a stretch of Chinese, stays in this loop.
    do {
      char32_t cp;
      std::size_t len;
      if (!decodeFast(in + i, n - i, cp, len)) {
        makeRoom(1, sizeof kReplacementUtf8, i);
        std::memcpy(w, kReplacementUtf8, sizeof kReplacementUtf8);
        w += sizeof kReplacementUtf8;
        sameLength = false;
        ++i;
        continue;
      }
      const char32_t lower = internal::lowerMapping(cp);
      if (lower == cp) {
        // Most non-ASCII text (CJK, most of every script) has no mapping: copy it as is.
        copyChar(w, in + i, len);
        w += len;
      } else {
        const std::size_t outLen = static_cast<std::size_t>(encodedLength(lower));
        if (outLen > len) makeRoom(len, outLen, i);
        sameLength = sameLength && outLen == len;
        encodeUtf8(lower, w);
        w += outLen;
      }
      i += len;
    } while (i < n && in[i] >= 0x80);
  }
  out.resize(static_cast<std::size_t>(w - out.data()));
  return sameLength;
}

std::string toLower(std::string_view text) {
  std::string out;
  toLowerInto(text, out);
  return out;
}

std::size_t LowerOffsetMapper::originalOffset(std::size_t lowerOffset) {
  const auto* p = reinterpret_cast<const unsigned char*>(text_.data());
  while (orig_ < text_.size()) {
    const Decoded d = decodeUtf8(p + orig_, text_.size() - orig_);
    const std::size_t lowerLen = static_cast<std::size_t>(loweredLength(d));
    if (lowerOffset < lower_ + lowerLen) break;  // inside (or at the start of) this character
    orig_ += static_cast<std::size_t>(d.len);
    lower_ += lowerLen;
  }
  return orig_;
}

}  // namespace ostrevo::text
