// libFuzzer target for Finder: every way it can look (SSE2 blocks, AVX2 pairs, AVX2 nibble
// tables, the automaton, the block loops handing over to the automaton, the way it chooses)
// must answer what looking for each pattern on its own answers.
//
// The input gives the haystack's alignment, the comparing allowed before a hand-over, and the
// patterns, each new bytes, a piece of an earlier one, an earlier one extended, or a piece of
// an earlier one repeated; the rest is the haystack. The finder is driven as the matcher
// drives it: from 0, then one past each place found.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "../finder_reference.h"
#include "match/finder.h"
#include "match/internal/finder_automaton.h"

namespace {

using ostrevo::match::Finder;
using Strategy = Finder::Strategy;

void check(bool ok) {
  if (!ok) std::abort();
}

bool same(const Finder::Match& got, const Finder::Match& want) {
  return got.offset == want.offset &&
         (want.offset == std::string_view::npos || got.pattern == want.pattern);
}

std::vector<Finder::Needle> readNeedles(FuzzedDataProvider& in) {
  std::vector<Finder::Needle> needles;
  const std::size_t count = in.ConsumeIntegralInRange<std::size_t>(1, 24);
  for (std::size_t k = 0; k < count; ++k) {
    std::string p;
    const std::string_view earlier =
        needles.empty() ? std::string_view() : std::string_view(needles.back().bytes);
    const std::size_t a = in.ConsumeIntegralInRange<std::size_t>(0, earlier.size());
    const std::size_t b = in.ConsumeIntegralInRange<std::size_t>(0, earlier.size() - a);
    switch (needles.empty() ? 0 : in.ConsumeIntegralInRange(0, 3)) {
      case 0:
        p = in.ConsumeRandomLengthString(24);
        break;
      case 1:
        p = earlier.substr(a, b);
        break;
      case 2:
        p = std::string(earlier) + in.ConsumeRandomLengthString(8);
        break;
      default:
        for (int r = in.ConsumeIntegralInRange(1, 40); r > 0; --r) p += earlier.substr(a, b);
        p += in.ConsumeRandomLengthString(2);
        break;
    }
    p.resize(std::min<std::size_t>(p.size(), 512));
    needles.push_back({p, in.ConsumeBool() ? Finder::kFoldAsciiCase : Finder::kExact});
  }
  return needles;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::size_t shift = in.ConsumeIntegralInRange<std::size_t>(0, 31);
  const std::size_t allowance = in.ConsumeIntegralInRange<std::size_t>(0, 64);
  const std::vector<Finder::Needle> needles = readNeedles(in);
  std::string buffer(shift, '#');
  buffer += in.ConsumeRemainingBytesAsString();
  const std::string_view hay = std::string_view(buffer).substr(shift);

  std::vector<std::size_t> froms;
  std::vector<Finder::Match> wants;
  for (std::size_t from = 0; froms.size() < 8;) {
    froms.push_back(from);
    wants.push_back(ostrevo::test::referenceFind(hay, needles, from));
    if (wants.back().offset == std::string_view::npos) break;
    from = wants.back().offset + 1;
  }

  struct Way {
    Strategy strategy;
    bool handsOver;
  };
  constexpr Way kWays[] = {{Strategy::kSse2Blocks, false},  {Strategy::kAvx2Pairs, false},
                           {Strategy::kAvx2Nibbles, false}, {Strategy::kAutomaton, false},
                           {Strategy::kSse2Blocks, true},   {Strategy::kAvx2Pairs, true},
                           {Strategy::kAvx2Nibbles, true},  {Strategy::kChosen, false}};
  for (const Way& way : kWays) {
    Finder finder(needles);
    if (!finder.useStrategy(way.strategy)) continue;
    // Without a hand-over the block loops compare on, bounded only so that no input takes
    // time quadratic in its length.
    if (way.strategy != Strategy::kChosen) {
      finder.allowComparing(way.handsOver ? 0 : 64, way.handsOver ? allowance : 1 << 16);
    }
    for (std::size_t i = 0; i < froms.size(); ++i)
      check(same(finder.find(hay, froms[i]), wants[i]));
  }

  // The automaton alone with no full rows but the start state's: every step past the first
  // byte follows the trie's edges and failure links.
  std::vector<ostrevo::match::internal::Automaton::Entry> entries;
  std::vector<Finder::Needle> folded;
  for (std::size_t k = 0; k < needles.size(); ++k) {
    if (needles[k].bytes.empty()) continue;
    entries.push_back({needles[k].bytes, k});
  }
  for (const bool folds : {false, true}) {
    const ostrevo::match::internal::Automaton automaton(entries, folds, 0);
    folded.clear();
    for (const Finder::Needle& n : needles) {
      // An empty pattern is not an entry: stands in for it with one that cannot occur.
      folded.push_back({n.bytes.empty() ? std::string(hay.size() + 1, 'x') : n.bytes,
                        folds ? Finder::kFoldAsciiCase : Finder::kExact});
    }
    for (const std::size_t from : froms) {
      const Finder::Match want = ostrevo::test::referenceFind(hay, folded, from);
      const ostrevo::match::internal::Automaton::Match got =
          automaton.find(hay.data(), hay.size(), from);
      check(same({got.offset, got.index}, want));
    }
  }
  return 0;
}
