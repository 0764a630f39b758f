#include "match/matcher.h"

#include <algorithm>

#include "text/case.h"
#include "text/utf8.h"

namespace ostrevo::match {
namespace {

// True when the keyword's hits can be found in the text itself with ASCII letters folded.
bool directlySearchable(std::string_view keyword) {
  while (!keyword.empty()) {
    const text::Decoded d = text::decodeUtf8(keyword);
    // U+FFFD stands for every invalid byte of the text, so it needs the lower-cased copy.
    if (!d.valid || d.cp == text::kReplacementChar) return false;
    if (d.cp >= 0x80 && text::isLowerCaseTarget(d.cp)) return false;
    keyword.remove_prefix(static_cast<std::size_t>(d.len));
  }
  return true;
}

}  // namespace

Matcher::Matcher(const std::vector<std::string>& keywords)
    : lowered_(keywords, Finder::kExact), keywordCount_(keywords.size()) {
  bool direct = !keywords.empty();
  for (const std::string& k : keywords) {
    direct = direct && directlySearchable(k);
    longest_ = std::max(longest_, k.size());
  }
  if (!direct) return;
  // The text characters besides capitals that lower-case to a keyword's letters (U+0130 to
  // 'i', U+212A to 'k'): where one of them stands, only the lower-cased copy tells the hits.
  std::vector<std::string> spoilers;
  for (const text::LowerToAscii& source : text::lowerToAscii()) {
    const bool used = std::any_of(keywords.begin(), keywords.end(), [&](const std::string& k) {
      return k.find(source.to) != std::string::npos;
    });
    if (!used) continue;
    spoilers.emplace_back();
    text::appendUtf8(spoilers.back(), source.from);
  }
  std::vector<Finder::Needle> needles;
  needles.reserve(keywords.size() + spoilers.size());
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
  // A pattern starting at or after this place might still end beyond text.
  const std::size_t settled = text.size() >= longestDirect_ ? text.size() - longestDirect_ + 1 : 0;
  scan(text, settled);
}

void Matcher::scan(std::string_view text, std::size_t settled) {
  if (directState_ != Direct::kScanning) return;
  while (hits_.size() < limit_) {
    const Finder::Match m = direct_.find(text, from_);
    if (m.offset == std::string_view::npos || m.offset > settled) {
      // Every pattern has been tried at every place before settled; what lies from there on
      // is looked at again once it has grown.
      from_ = std::max(from_, settled);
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
  scan(text, text.size());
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

}  // namespace ostrevo::match
