// Finding the hits of the keywords in one file's text.
//
// A hit is what a search of the lower-cased text finds: the earliest place at or after the
// last hit plus one where any keyword starts, at most `limit` of them. Each hit is reported
// as the offset, in the text itself, of the character where it starts.
//
// Lower-casing the whole text is the slow way, and most keywords never need it. When every
// character of every keyword is either one that nothing else lower-cases to (Chinese and most
// other scripts, digits, punctuation) or an ASCII letter (whose only other source is its
// capital, save U+0130 and U+212A, which give 'i' and 'k'), the keywords can be looked for
// in the text as it stands, ASCII letters in either case, and the hits are the very same:
// every such character in the lower-cased text comes from one in the text that matches it
// so, and those start where the decoder starts a character, since no valid sequence can
// swallow an ASCII or lead byte.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "match/finder.h"

namespace ostrevo::match {

// Bytes of text lower-cased at a time when the keywords need the lower-cased copy: the copy of
// a 32 MiB main part would double what its text costs, while a piece of this size stays in the
// processor's cache and costs no more time.
inline constexpr std::size_t kLowerPieceBytes = std::size_t{1} << 20;

class Matcher {
 public:
  // keywords: lower-cased, each non-empty. lowerPieceBytes (at least 1) is for the tests, which
  // make it small so that short texts are cut at every place.
  explicit Matcher(const std::vector<std::string>& keywords,
                   std::size_t lowerPieceBytes = kLowerPieceBytes);

  // The offsets of the first `limit` hits in text, in order. The result is valid until the
  // next call.
  const std::vector<std::size_t>& findHits(std::string_view text, std::size_t limit);

  // The same for text that arrives in pieces, looked at while each piece is still in the
  // processor's cache: start(limit), then grow(text) whenever text (all of it so far) got
  // longer, then finish(text) once it is whole. The hits are the same however the text was
  // cut, because grow keeps to one rule: a place found in the text so far is taken only when
  // no pattern (a keyword, or a character that calls for the lower-cased copy) could still
  // start at an earlier place once more text arrives, that is, when every pattern starting
  // before it ends within the text so far. Until then a longer keyword that starts earlier
  // and runs past the end of the text so far might still turn up there, and it comes first.
  void start(std::size_t limit);
  void grow(std::string_view textSoFar);
  const std::vector<std::size_t>& finish(std::string_view text);

 private:
  enum class Direct { kUnusable, kScanning, kDone, kSpoiled };

  // Runs the direct search on through text, taking what it finds at or before `settled`:
  // every pattern that starts before settled lies wholly within text.
  void scan(std::string_view text, std::size_t settled);
  // Searches the lower-cased text a piece at a time, holding only the piece and what a keyword
  // starting before it could still need of the piece before.
  void searchLowered(std::string_view text);

  Direct directState_ = Direct::kUnusable;
  std::size_t limit_ = 0;
  std::size_t from_ = 0;  // the first place not yet looked at by the direct search

  Finder lowered_;   // the keywords, exact, for the lower-cased text
  Finder direct_;    // the keywords with ASCII case folded, then the spoilers; empty when
                     // lower-casing is always needed
  Finder spoilers_;  // U+0130 when a keyword holds 'i', U+212A when one holds 'k'
  std::size_t keywordCount_ = 0;
  std::size_t longest_ = 0;        // bytes of the longest keyword
  std::size_t longestDirect_ = 0;  // bytes of the longest pattern of direct_
  std::size_t lowerPieceBytes_;
  std::vector<std::size_t> hits_;
  std::string piece_;  // a piece of the text, lower-cased
  std::string carry_;  // the end of the pieces before it that may still hold a hit
};

}  // namespace ostrevo::match
