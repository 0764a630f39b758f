// Fast search for one fixed byte string.
//
// Made once per keyword and used on every file. Exact, it finds what std::string_view::find
// finds; with ASCII case folding, the needle's ASCII letters (given in lower case) also match
// their capitals, and every other byte only itself. Either way it is several times faster
// than a search led by the first byte alone on text where that byte is common, such as the
// lead byte of a Chinese character.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ostrevo {

class Finder {
 public:
  enum Mode { kExact, kFoldAsciiCase };

  explicit Finder(std::string needle, Mode mode = kExact);

  // Offset of the first occurrence of the needle in haystack at or after from, or npos.
  // An empty needle is found at from (when from <= haystack.size()).
  std::size_t find(std::string_view haystack, std::size_t from) const;

 private:
  bool matchesAt(const char* p) const;

  std::string needle_;
  std::string fold_;  // per needle byte: 0x20 where a capital matches too, else 0
  bool folds_ = false;
};

}  // namespace ostrevo
