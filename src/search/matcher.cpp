#include "search/matcher.h"

#include <algorithm>

#include "text/case.h"
#include "text/utf8.h"

namespace ostrevo {
namespace {

constexpr std::string_view kCapitalIWithDot = "\xC4\xB0";  // U+0130, lower-cases to 'i'
constexpr std::string_view kKelvin = "\xE2\x84\xAA";       // U+212A, lower-cases to 'k'

// The characters that some other character lower-cases to, sorted.
const std::vector<char32_t>& lowerCaseTargets() {
  static const std::vector<char32_t> targets = [] {
    std::vector<char32_t> v;
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
      if (cp >= 0xD800 && cp <= 0xDFFF) continue;
      const char32_t lower = text::simpleLower(cp);
      if (lower != cp) v.push_back(lower);
    }
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
  }();
  return targets;
}

// True when the keyword's hits can be found in the text itself with ASCII letters folded.
bool directlySearchable(std::string_view keyword) {
  const std::vector<char32_t>& targets = lowerCaseTargets();
  while (!keyword.empty()) {
    const text::Decoded d = text::decodeUtf8(keyword);
    // U+FFFD stands for every invalid byte of the text, so it needs the lower-cased copy.
    if (!d.valid || d.cp == text::kReplacementChar) return false;
    if (d.cp >= 0x80 && std::binary_search(targets.begin(), targets.end(), d.cp)) return false;
    keyword.remove_prefix(static_cast<std::size_t>(d.len));
  }
  return true;
}

}  // namespace

Matcher::Matcher(const std::vector<std::string>& keywords) {
  bool direct = true;
  for (const std::string& k : keywords) {
    lowered_.emplace_back(k);
    direct = direct && directlySearchable(k);
    watchCapitalIWithDot_ = watchCapitalIWithDot_ || k.find('i') != std::string::npos;
    watchKelvin_ = watchKelvin_ || k.find('k') != std::string::npos;
  }
  if (direct) {
    for (const std::string& k : keywords) direct_.emplace_back(k, Finder::kFoldAsciiCase);
  }
  next_.resize(keywords.size());
}

bool Matcher::directSafe(std::string_view text) const {
  if (watchCapitalIWithDot_ &&
      Finder(std::string(kCapitalIWithDot)).find(text, 0) != std::string_view::npos) {
    return false;
  }
  if (watchKelvin_ && Finder(std::string(kKelvin)).find(text, 0) != std::string_view::npos) {
    return false;
  }
  return true;
}

void Matcher::collect(const std::vector<Finder>& finders, std::string_view haystack,
                      std::size_t limit) {
  constexpr std::size_t npos = std::string_view::npos;
  // next_[k]: keyword k's first occurrence at or after some earlier starting offset; it
  // stays the answer while it lies at or after the current one.
  for (std::size_t k = 0; k < finders.size(); ++k) next_[k] = finders[k].find(haystack, 0);
  std::size_t from = 0;
  while (hits_.size() < limit) {
    std::size_t best = npos;
    for (std::size_t k = 0; k < finders.size(); ++k) {
      if (next_[k] != npos && next_[k] < from) next_[k] = finders[k].find(haystack, from);
      best = std::min(best, next_[k]);
    }
    if (best == npos) break;
    hits_.push_back(best);
    from = best + 1;
  }
}

const std::vector<std::size_t>& Matcher::findHits(std::string_view text, std::size_t limit) {
  hits_.clear();
  if (lowered_.empty() || text.empty() || limit == 0) return hits_;
  if (!direct_.empty() && directSafe(text)) {
    collect(direct_, text, limit);
    return hits_;
  }
  const bool sameOffsets = text::toLowerInto(text, lower_);
  collect(lowered_, lower_, limit);
  if (!sameOffsets) {
    text::LowerOffsetMapper mapper(text);
    for (std::size_t& hit : hits_) hit = mapper.originalOffset(hit);
  }
  return hits_;
}

}  // namespace ostrevo
