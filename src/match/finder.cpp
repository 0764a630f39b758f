#include "match/finder.h"

#include <algorithm>
#include <utility>

#include "cpu/cpu.h"

namespace ostrevo::match {
namespace {

constexpr std::size_t npos = std::string_view::npos;

// Memory for each automaton's full rows of successors: enough for every state of some hundred
// short keywords, and small enough to stay in the processor's cache beside the text.
constexpr std::size_t kDenseBytes = std::size_t{256} << 10;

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

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::vector<Finder::Needle> allIn(const std::vector<std::string>& patterns, Finder::Mode mode) {
  std::vector<Finder::Needle> needles;
  needles.reserve(patterns.size());
  for (const std::string& p : patterns) needles.push_back({p, mode});
  return needles;
}

}  // namespace

Finder::Finder(const std::vector<std::string>& patterns, Mode mode)
    : Finder(allIn(patterns, mode)) {}

Finder::Finder(const std::vector<Needle>& needles) : count_(needles.size()) {
  // A folding pattern's letters are kept in lower case, the case the block loops compare in.
  std::vector<std::string> bytes;
  bytes.reserve(needles.size());
  std::size_t nonEmpty = 0;
  bool foldingLetters = false;
  bool exactLetters = false;
  for (std::size_t k = 0; k < needles.size(); ++k) {
    std::string b = needles[k].bytes;
    const bool folds = needles[k].mode == kFoldAsciiCase;
    for (char& c : b) {
      if (!isLetter(c)) continue;
      if (folds) c = static_cast<char>(c | 0x20);
      foldingLetters = foldingLetters || folds;
      exactLetters = exactLetters || !folds;
    }
    if (b.empty() && firstEmpty_ == npos) firstEmpty_ = k;
    nonEmpty += b.empty() ? 0 : 1;
    longest_ = std::max(longest_, b.size());
    bytes.push_back(std::move(b));
  }

  // One automaton where one can hold them all, two where both kinds of letters occur.
  std::vector<internal::Automaton::Entry> folding, exact;
  for (std::size_t k = 0; k < needles.size(); ++k) {
    if (bytes[k].empty()) continue;
    const bool folds = needles[k].mode == kFoldAsciiCase;
    const bool hasLetter = std::any_of(bytes[k].begin(), bytes[k].end(), isLetter);
    const bool toFolding = hasLetter ? folds : !exactLetters;
    (toFolding ? folding : exact).push_back({bytes[k], k});
  }
  folding_ = internal::Automaton(folding, true, kDenseBytes);
  exact_ = internal::Automaton(exact, false, kDenseBytes);

  if (nonEmpty == 0 || nonEmpty > internal::kMaxBlockPatterns) return;
  patterns_.reserve(nonEmpty);
  for (std::size_t k = 0; k < needles.size(); ++k) {
    if (bytes[k].empty()) continue;
    Pattern p;
    p.fold.assign(bytes[k].size(), '\0');
    if (needles[k].mode == kFoldAsciiCase) {
      for (std::size_t j = 0; j < bytes[k].size(); ++j) {
        if (isLetter(bytes[k][j])) p.fold[j] = 0x20;
      }
    }
    chooseProbes(bytes[k], p.fold, p.probe1, p.probe2);
    p.bytes = std::move(bytes[k]);
    p.splat = std::string(32, p.bytes[p.probe1]) + std::string(32, p.fold[p.probe1]) +
              std::string(32, p.bytes[p.probe2]) + std::string(32, p.fold[p.probe2]);
    addToBuckets(p, patterns_.size() % 8);
    patterns_.push_back(std::move(p));
    indexOf_.push_back(k);
  }
  for (const Pattern& p : patterns_) {
    views_.push_back(
        {p.bytes.data(), p.fold.data(), p.splat.data(), p.bytes.size(), p.probe1, p.probe2});
  }
  // One or two patterns: the two rarest bytes of each are the rarer test. More: testing each
  // one costs more than testing all at once by their first two bytes.
  if (cpu::level() < cpu::Level::kAvx2) {
    chosen_ = Strategy::kSse2Blocks;
  } else {
    chosen_ = views_.size() <= 2 ? Strategy::kAvx2Pairs : Strategy::kAvx2Nibbles;
  }
  strategy_ = chosen_;
}

void Finder::addToBuckets(const Pattern& p, std::size_t bucket) {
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
    if (j >= p.bytes.size()) {
      for (int x = 0; x < 256; ++x) accept(lo, hi, static_cast<unsigned char>(x));
      continue;
    }
    const unsigned char b = static_cast<unsigned char>(p.bytes[j]);
    accept(lo, hi, b);
    // A folded letter also matches its capital, which differs only in the high nibble.
    if (p.fold[j] != 0) accept(lo, hi, static_cast<unsigned char>(b & ~0x20));
  }
}

bool Finder::useStrategy(Strategy strategy) {
  switch (strategy) {
    case Strategy::kChosen:
      strategy_ = chosen_;
      return true;
    case Strategy::kAutomaton:
      strategy_ = strategy;
      return true;
    case Strategy::kAvx2Pairs:
    case Strategy::kAvx2Nibbles:
      if (cpu::level() < cpu::Level::kAvx2) return false;
      [[fallthrough]];
    case Strategy::kSse2Blocks:
      if (views_.empty()) return false;
      strategy_ = strategy;
      return true;
  }
  return false;
}

void Finder::allowComparing(std::size_t bytesPerByte, std::size_t bytesBesides) {
  allowedPerByte_ = bytesPerByte;
  allowedBesides_ = bytesBesides;
}

Finder::Match Finder::find(std::string_view haystack, std::size_t from) const {
  if (from > haystack.size() || count_ == 0) return {npos, 0};
  if (firstEmpty_ == npos) return findNonEmpty(haystack, from);
  // A pattern before the first empty one wins only where it starts at from itself.
  const Match m =
      findNonEmpty(haystack.substr(0, std::min(haystack.size(), from + longest_)), from);
  if (m.offset == from && m.pattern < firstEmpty_) return m;
  return {from, firstEmpty_};
}

Finder::Match Finder::findNonEmpty(std::string_view haystack, std::size_t from) const {
  const char* h = haystack.data();
  const std::size_t n = haystack.size();
  std::size_t i = from;
  internal::Allowance allowance{allowedPerByte_, allowedBesides_, from};
  internal::Found found{};
  bool hit = false;
  switch (strategy_) {
    case Strategy::kSse2Blocks:
      hit = internal::scanSse2(h, n, &i, views_.data(), views_.size(), longest_, allowance, &found);
      break;
    case Strategy::kAvx2Pairs:
      hit = internal::scanAvx2Pairs(h, n, &i, views_.data(), views_.size(), longest_, allowance,
                                    &found);
      break;
    case Strategy::kAvx2Nibbles:
      hit = internal::scanAvx2Nibbles(h, n, &i, views_.data(), views_.size(), buckets_, allowance,
                                      &found);
      break;
    case Strategy::kChosen:
    case Strategy::kAutomaton:
      break;
  }
  if (hit) return {found.offset, indexOf_[found.pattern]};
  // The rest: the last places, where the longest pattern no longer fits a whole block, or
  // all of it where comparing cost too much.
  return findByAutomaton(haystack, i);
}

Finder::Match Finder::findByAutomaton(std::string_view haystack, std::size_t from) const {
  const internal::Automaton::Match a = folding_.find(haystack.data(), haystack.size(), from);
  const internal::Automaton::Match b = exact_.find(haystack.data(), haystack.size(), from);
  if (b.offset < a.offset || (b.offset == a.offset && b.index < a.index)) {
    return {b.offset, b.index};
  }
  return {a.offset, a.index};
}

}  // namespace ostrevo::match
