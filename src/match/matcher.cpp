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

// Where a piece of the text that starts at begin and holds about `bytes` bytes ends: where the
// decoder, walking from begin, starts a character, so that the pieces lower-cased one by one
// give what the whole text gives (a sequence cut in two would turn into U+FFFDs). A byte that
// is no continuation byte starts one, as no valid sequence holds it past its lead; so does a
// byte after three continuation bytes, as no sequence is longer than four.
std::size_t pieceEnd(std::string_view text, std::size_t begin, std::size_t bytes) {
  if (text.size() - begin <= bytes) return text.size();
  const std::size_t end = begin + bytes;
  const bool fourBack = bytes > 3;
  for (std::size_t at = end; at > (fourBack ? end - 4 : begin); --at) {
    if (!text::isContinuation(static_cast<unsigned char>(text[at]))) return at;
  }
  if (fourBack) return end;
  // A piece of a few bytes, all but the first of which continue a sequence: walk it.
  std::size_t at = begin;
  while (at < end) at += static_cast<std::size_t>(text::decodeUtf8(text.substr(at)).len);
  return at;
}

}  // namespace

Matcher::Matcher(const std::vector<std::string>& keywords, std::size_t lowerPieceBytes)
    : lowered_(keywords, Finder::kExact),
      keywordCount_(keywords.size()),
      lowerPieceBytes_(std::max<std::size_t>(lowerPieceBytes, 1)) {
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
  searchLowered(text);
  return hits_;
}

void Matcher::searchLowered(std::string_view text) {
  // Offsets in the lower-cased text count from its start. carry_ holds it from `from` up to
  // the piece in piece_, which starts at pieceAt: what a keyword starting before the piece
  // could still need, fewer bytes than the longest keyword.
  std::size_t pieceAt = 0;
  std::size_t from = 0;
  bool sameOffsets = true;
  carry_.clear();
  for (std::size_t begin = 0; begin < text.size() && hits_.size() < limit_;) {
    const std::size_t end = pieceEnd(text, begin, lowerPieceBytes_);
    sameOffsets = text::toLowerInto(text.substr(begin, end - begin), piece_) && sameOffsets;
    // The window searched: the piece where it was lower-cased, or, when it is too short to
    // hold the rest of a keyword that starts in carry_, carry_ with the piece after it.
    std::string_view window = piece_;
    std::size_t windowAt = pieceAt;
    if (!carry_.empty() && piece_.size() < longest_) {
      carry_ += piece_;
      window = carry_;
      windowAt = from;
    } else if (!carry_.empty()) {
      // Every keyword that starts in carry_ ends within carry_ and the start of the piece.
      const std::size_t carried = carry_.size();
      carry_.append(piece_, 0, longest_ - 1);
      std::size_t at = 0;
      while (hits_.size() < limit_) {
        const Finder::Match m = lowered_.find(carry_, at);
        if (m.offset == std::string_view::npos || m.offset >= carried) break;
        hits_.push_back(from + m.offset);
        at = m.offset + 1;
      }
      from = std::max(from + at, pieceAt);
    }
    const std::size_t windowEnd = windowAt + window.size();
    // A keyword starting after this place might still run on into the next piece; those
    // starting before it lie wholly in the window, so a hit found up to it comes first.
    std::size_t settled = windowEnd;
    if (end != text.size())
      settled = std::max(windowAt, windowEnd - std::min(windowEnd, longest_ - 1));
    while (hits_.size() < limit_) {
      const Finder::Match m = lowered_.find(window, from - windowAt);
      if (m.offset == std::string_view::npos || windowAt + m.offset > settled) {
        from = std::max(from, settled);
        break;
      }
      hits_.push_back(windowAt + m.offset);
      from = windowAt + m.offset + 1;
    }
    if (window.data() == carry_.data()) {
      carry_.erase(0, from - windowAt);
    } else {
      carry_.assign(window.substr(from - windowAt));
    }
    pieceAt = windowEnd;
    begin = end;
  }
  if (!sameOffsets) {
    text::LowerOffsetMapper mapper(text);
    for (std::size_t& hit : hits_) hit = mapper.originalOffset(hit);
  }
}

const std::vector<std::size_t>& Matcher::findHits(std::string_view text, std::size_t limit) {
  start(limit);
  return finish(text);
}

}  // namespace ostrevo::match
