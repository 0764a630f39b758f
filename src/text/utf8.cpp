#include "text/utf8.h"

namespace ostrevo::text {

namespace {

constexpr Decoded kInvalid{kReplacementChar, 1, false};

bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

Decoded decodeUtf8(const unsigned char* s, std::size_t n) {
  const unsigned char b0 = s[0];
  if (b0 < 0x80) return {b0, 1, true};
  // The lead byte fixes the length and the range the second byte may take; narrowing that
  // range is what rejects overlong forms (E0, F0), surrogates (ED) and values above
  // U+10FFFF (F4) without decoding first.
  int len;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return kInvalid;  // a continuation byte, C0/C1 (always overlong) or F5..FF
  }
  if (n < static_cast<std::size_t>(len) || s[1] < lo || s[1] > hi) return kInvalid;
  char32_t cp = b0 & (0x7F >> len);
  for (int i = 1; i < len; ++i) {
    if (!isContinuation(s[i])) return kInvalid;
    cp = (cp << 6) | (s[i] & 0x3F);
  }
  return {cp, len, true};
}

Decoded decodeLastUtf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t end = s.size();
  if (p[end - 1] < 0x80) return {p[end - 1], 1, true};
  // Only the last four bytes can belong to the last character.
  const std::size_t lim = end >= 4 ? end - 4 : 0;
  std::size_t start = end - 1;
  while (start > lim && isContinuation(p[start])) --start;
  const Decoded d = decodeUtf8(p + start, end - start);
  if (!d.valid || start + d.len != end) return kInvalid;
  return d;
}

void appendUtf8(std::string& out, char32_t cp) {
  char buf[4];
  int n;
  if (cp < 0x80) {
    buf[0] = static_cast<char>(cp);
    n = 1;
  } else if (cp < 0x800) {
    buf[0] = static_cast<char>(0xC0 | (cp >> 6));
    buf[1] = static_cast<char>(0x80 | (cp & 0x3F));
    n = 2;
  } else if (cp < 0x10000) {
    buf[0] = static_cast<char>(0xE0 | (cp >> 12));
    buf[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    buf[2] = static_cast<char>(0x80 | (cp & 0x3F));
    n = 3;
  } else {
    buf[0] = static_cast<char>(0xF0 | (cp >> 18));
    buf[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    buf[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    buf[3] = static_cast<char>(0x80 | (cp & 0x3F));
    n = 4;
  }
  out.append(buf, n);
}

}  // namespace ostrevo::text
