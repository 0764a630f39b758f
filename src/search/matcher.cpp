#include "search/matcher.h"

#include <algorithm>

#include "text/case.h"
#include "text/utf8.h"

namespace ostrevo {
namespace {

constexpr std::string_view kCapitalIWithDot = "\xC4\xB0";  // U+0130, lower-cases to 'i'
constexpr std::string_view kKelvin = "\xE2\x84\xAA";        // U+212A, lower-cases to 'k'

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

Matcher::Matcher(const std::vector<std::string>& keywords)
    : lowered_(keywords, Finder::kExact), keywordCount_(keywords.size()) {
  bool direct = !keywords.empty();
  bool hasI = false;
  bool hasK = false;
  for (const std::string& k : keywords) {
    direct = direct && directlySearchable(k);
    hasI = hasI || k.find('i') != std::string::npos;
    hasK = hasK || k.find('k') != std::string::npos;
    longest_ = std::max(longest_, k.size());
  }
  if (!direct) return;
  direct_ = Finder(keywords, Finder::kFoldAsciiCase);
  // The text characters besides capitals that lower-case to a keyword's letters: where one
  // of them stands, only the lower-cased copy tells the hits.
  std::vector<std::string> spoilers;
  if (hasI) spoilers.emplace_back(kCapitalIWithDot);
  if (hasK) spoilers.emplace_back(kKelvin);
  for (const std::string& s : spoilers) {
    spoilers_.add(s, Finder::kExact);
    direct_.add(s, Finder::kExact);
  }
}

// Collects up to limit hits of finder's first keywordCount_ patterns; false as soon as any
// later pattern (a spoiler) comes first.
bool Matcher::collect(const Finder& finder, std::string_view haystack, std::size_t limit) {
  std::size_t from = 0;
  while (hits_.size() < limit) {
    const Finder::Match m = finder.find(haystack, from);
    if (m.offset == std::string_view::npos) return true;
    if (m.pattern >= keywordCount_) return false;
    hits_.push_back(m.offset);
    from = m.offset + 1;
  }
  // A hit that runs through a spoiler lying just past the last hit could have started before
  // it; the search above has not looked that far.
  if (spoilers_.size() == 0) return true;
  const std::size_t last = hits_.back();
  const std::size_t end = std::min(haystack.size(), last + longest_ + 3);
  return spoilers_.find(haystack.substr(0, end), last + 1).offset == std::string_view::npos;
}

const std::vector<std::size_t>& Matcher::findHits(std::string_view text, std::size_t limit) {
  hits_.clear();
  if (keywordCount_ == 0 || text.empty() || limit == 0) return hits_;
  if (direct_.size() != 0) {
    if (collect(direct_, text, limit)) return hits_;
    hits_.clear();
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
