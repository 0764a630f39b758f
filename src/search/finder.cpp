#include "search/finder.h"

#include <algorithm>

namespace ostrevo {

Finder::Finder(const std::vector<std::string>& patterns, Mode mode) {
  for (const std::string& p : patterns) add(p, mode);
}

void Finder::add(std::string bytes, Mode mode) {
  Pattern p;
  p.fold.assign(bytes.size(), '\0');
  if (mode == kFoldAsciiCase) {
    for (std::size_t j = 0; j < bytes.size(); ++j) {
      if (bytes[j] >= 'a' && bytes[j] <= 'z') {
        p.fold[j] = 0x20;
        p.folds = true;
      }
    }
  }
  if (!bytes.empty()) {
    p.splat = std::string(32, bytes.front()) + std::string(32, p.fold.front()) +
              std::string(32, bytes.back()) + std::string(32, p.fold.back());
  }
  p.bytes = std::move(bytes);
  longest_ = std::max(longest_, p.bytes.size());
  patterns_.push_back(std::move(p));
  // Adding may have moved every pattern.
  views_.clear();
  for (const Pattern& q : patterns_) {
    views_.push_back({q.bytes.data(), q.fold.data(), q.splat.data(), q.bytes.size(), q.folds});
  }
}

Finder::Match Finder::find(std::string_view haystack, std::size_t from) const {
  constexpr std::size_t npos = std::string_view::npos;
  const std::size_t n = haystack.size();
  const char* h = haystack.data();
  if (from > n || patterns_.empty()) return {npos, 0};
  for (std::size_t k = 0; k < patterns_.size(); ++k) {
    if (patterns_[k].bytes.empty()) return {from, k};
  }

  std::size_t i = from;
  scan::Found found;
  const bool hit = scan::haveAvx2()
                       ? scan::scanAvx2(h, n, &i, views_.data(), views_.size(), longest_, &found)
                       : scan::scanSse2(h, n, &i, views_.data(), views_.size(), longest_, &found);
  if (hit) return {found.offset, found.pattern};
  // The last places, where the longest pattern no longer fits a whole block.
  for (; i < n; ++i) {
    for (std::size_t p = 0; p < views_.size(); ++p) {
      if (views_[p].size <= n - i && scan::matchesAt(views_[p], h + i)) return {i, p};
    }
  }
  return {npos, 0};
}

}  // namespace ostrevo
