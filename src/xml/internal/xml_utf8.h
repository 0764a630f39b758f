// UTF-8 for the XML reader, in the shapes its scanning loops want, over the program's one
// UTF-8 core (text/utf8.h). Private to the reader.
#pragma once

#include <cstddef>
#include <string_view>

#include "text/utf8.h"

namespace ostrevo::xml::internal {

inline unsigned char byteAt(const char* p) { return static_cast<unsigned char>(*p); }

using text::encodeUtf8;
using text::sequenceLength;

// Decodes the multi-byte sequence at p into *cp and returns its length; 0 when the bytes are
// not one valid sequence (an ASCII byte, a bad lead or continuation byte, an overlong form, a
// surrogate, a value above U+10FFFF, or a sequence cut off by end).
inline int decodeUtf8(const char* p, const char* end, char32_t* cp) {
  if (byteAt(p) < 0x80) return 0;
  const text::Decoded d = text::decodeUtf8(reinterpret_cast<const unsigned char*>(p),
                                           static_cast<std::size_t>(end - p));
  if (!d.valid) return 0;
  *cp = d.cp;
  return d.len;
}

// Bytes at the end of [p, end) that begin a UTF-8 sequence the next piece may complete.
inline std::size_t incompleteTail(const char* p, const char* end) {
  return text::incompleteTail(std::string_view(p, static_cast<std::size_t>(end - p)));
}

}  // namespace ostrevo::xml::internal
