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
  // The text characters besides capitals that lower-case to a keyword's letters: where one
  // of them stands, only the lower-cased copy tells the hits.
  std::vector<std::string> spoilers;
  if (hasI) spoilers.emplace_back(kCapitalIWithDot);
  if (hasK) spoilers.emplace_back(kKelvin);
  std::vector<Finder::Needle> needles;
  for (const std::string& k : keywords) needles.push_back({k, Finder::kFoldAsciiCase});
  longestDirect_ = longest_;
  for (const std::string& s : spoilers) {
    needles.push_back({s, Finder::kExact});
    longestDirect_ = std::max(longestDirect_, s.size());
  }
  direct_ = Finder(needles);
  spoilers_ = Finder(spoilers, Finder::kExact);
}

void Matcher::start(std::size_t limit) {
  hits_.clear();
  limit_ = limit;
  from_ = 0;
  directState_ = direct_.size() != 0 ? Direct::kScanning : Direct::kUnusable;
}

void Matcher::grow(std::string_view text) {
  if (directState_ != Direct::kScanning) return;
  while (hits_.size() < limit_) {
    const Finder::Match m = direct_.find(text, from_);
    if (m.offset == std::string_view::npos) {
      // Every place before the last longestDirect_ - 1 has been tried with every pattern.
      if (text.size() >= longestDirect_) {
        from_ = std::max(from_, text.size() - longestDirect_ + 1);
      }
      return;
    }
    if (m.pattern >= keywordCount_) {
      directState_ = Direct::kSpoiled;
      return;
    }
    hits_.push_back(m.offset);
    from_ = m.offset + 1;
  }
  directState_ = Direct::kDone;
}

const std::vector<std::size_t>& Matcher::finish(std::string_view text) {
  if (keywordCount_ == 0 || text.empty() || limit_ == 0) {
    hits_.clear();
    return hits_;
  }
  grow(text);
  if (directState_ == Direct::kDone && spoilers_.size() != 0) {
    // A hit that runs through a spoiler just past the last hit could have started before it,
    // and the search stopped at the last hit.
    const std::size_t last = hits_.back();
    const std::size_t end = std::min(text.size(), last + longest_ + 3);
    if (spoilers_.find(text.substr(0, end), last + 1).offset != std::string_view::npos) {
      directState_ = Direct::kSpoiled;
    }
  }
  if (directState_ == Direct::kScanning || directState_ == Direct::kDone) return hits_;

  hits_.clear();
  const bool sameOffsets = text::toLowerInto(text, lower_);
  std::size_t from = 0;
  while (hits_.size() < limit_) {
    const Finder::Match m = lowered_.find(lower_, from);
    if (m.offset == std::string_view::npos) break;
    hits_.push_back(m.offset);
    from = m.offset + 1;
  }
  if (!sameOffsets) {
    text::LowerOffsetMapper mapper(text);
    for (std::size_t& hit : hits_) hit = mapper.originalOffset(hit);
  }
  return hits_;
}

const std::vector<std::size_t>& Matcher::findHits(std::string_view text, std::size_t limit) {
  start(limit);
  return finish(text);
}

}  // namespace ostrevo
