// Fast search for one fixed byte string.
//
// Made once per keyword and used on every file; it finds exactly what
// std::string_view::find finds, several times faster on text where the keyword's first byte
// is common (such as the lead byte of a Chinese character).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ostrevo {

class Finder {
 public:
  explicit Finder(std::string needle) : needle_(std::move(needle)) {}

  // Offset of the first occurrence of the needle in haystack at or after from, or npos.
  // An empty needle is found at from (when from <= haystack.size()).
  std::size_t find(std::string_view haystack, std::size_t from) const;

  const std::string& needle() const { return needle_; }

 private:
  std::string needle_;
};

}  // namespace ostrevo
