#include "search/finder.h"

#include <algorithm>

namespace ostrevo {
namespace {

// How common a byte is in the text people search, roughly: higher is more common. Letters
// follow English, counting both cases where the pattern folds them; the lead bytes of
// Chinese characters are common, continuation bytes each fairly rare.
int commonness(unsigned char b, bool folded) {
  static constexpr std::string_view kLetters = "etaoinsrhldcumfpgwybvkxjqz";
  if (b == ' ') return 100;
  if (b >= 'a' && b <= 'z') {
    const int score = 90 - 3 * static_cast<int>(kLetters.find(static_cast<char>(b)));
    return folded ? score : score * 2 / 3;
  }
  if (b >= 'A' && b <= 'Z') return 30 - static_cast<int>(kLetters.find(static_cast<char>(b + 32)));
  if (b >= '0' && b <= '9') return 30;
  if (b == '\n' || b == '.' || b == ',' || b == '_' || b == '(' || b == ')') return 50;
  if (b < 0x80) return b < 0x20 ? 5 : 25;
  if (b <= 0xBF) return 35;
  if (b >= 0xE4 && b <= 0xE9) return 70;
  if (b == 0xE3 || b == 0xEF || b == 0xE2) return 40;
  return 10;
}

// The two offsets of the needle whose bytes are least common, so that a place where both
// stand is rarely anything but a match. A one-byte needle probes its byte twice.
void chooseProbes(const std::string& bytes, const std::string& fold, std::size_t& probe1,
                  std::size_t& probe2) {
  auto score = [&](std::size_t j) {
    return commonness(static_cast<unsigned char>(bytes[j]), fold[j] != 0);
  };
  probe1 = 0;
  for (std::size_t j = 1; j < bytes.size(); ++j) {
    if (score(j) < score(probe1)) probe1 = j;
  }
  probe2 = probe1;
  for (std::size_t j = 0; j < bytes.size(); ++j) {
    if (j != probe1 && (probe2 == probe1 || score(j) < score(probe2))) probe2 = j;
  }
}

}  // namespace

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
    chooseProbes(bytes, p.fold, p.probe1, p.probe2);
    p.splat = std::string(32, bytes[p.probe1]) + std::string(32, p.fold[p.probe1]) +
              std::string(32, bytes[p.probe2]) + std::string(32, p.fold[p.probe2]);
  }
  addToBuckets(bytes, p.fold, patterns_.size() % 8);
  p.bytes = std::move(bytes);
  longest_ = std::max(longest_, p.bytes.size());
  patterns_.push_back(std::move(p));
  // Adding may have moved every pattern.
  views_.clear();
  for (const Pattern& q : patterns_) {
    views_.push_back({q.bytes.data(), q.fold.data(), q.splat.data(), q.bytes.size(), q.probe1,
                      q.probe2, q.folds});
  }
}

void Finder::addToBuckets(const std::string& bytes, const std::string& fold, std::size_t bucket) {
  const unsigned char bit = static_cast<unsigned char>(1u << bucket);
  auto accept = [&](unsigned char* lo, unsigned char* hi, unsigned char byte) {
    for (int half = 0; half < 32; half += 16) {
      lo[half + (byte & 15)] |= bit;
      hi[half + (byte >> 4)] |= bit;
    }
  };
  for (std::size_t j = 0; j < 2; ++j) {
    unsigned char* lo = j == 0 ? buckets_.lo0 : buckets_.lo1;
    unsigned char* hi = j == 0 ? buckets_.hi0 : buckets_.hi1;
    if (j >= bytes.size()) {
      for (int x = 0; x < 256; ++x) accept(lo, hi, static_cast<unsigned char>(x));
      continue;
    }
    const unsigned char b = static_cast<unsigned char>(bytes[j]);
    accept(lo, hi, b);
    // A folded letter also matches its capital, which differs only in the high nibble.
    if (fold[j] != 0) accept(lo, hi, static_cast<unsigned char>(b & ~0x20));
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
  // One or two patterns: their first and last bytes together are the rarer test. More:
  // testing each one costs more than testing all at once by two bytes.
  bool hit;
  if (baseline_ || !scan::haveAvx2()) {
    hit = scan::scanSse2(h, n, &i, views_.data(), views_.size(), longest_, &found);
  } else if (views_.size() <= 2) {
    hit = scan::scanAvx2Pairs(h, n, &i, views_.data(), views_.size(), longest_, &found);
  } else {
    hit = scan::scanAvx2(h, n, &i, views_.data(), views_.size(), buckets_, &found);
  }
  if (hit) return {found.offset, found.pattern};
  // The last places, where the longest pattern no longer fits a whole block.
  for (; i < n; ++i) {
    for (std::size_t p = 0; p < views_.size(); ++p) {
      if (scan::fitsAndMatches(views_[p], h, n, i)) return {i, p};
    }
  }
  return {npos, 0};
}

}  // namespace ostrevo
