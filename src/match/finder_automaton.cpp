#include "match/internal/finder_automaton.h"

#include <algorithm>
#include <utility>

namespace ostrevo::match::internal {
namespace {

unsigned char canonical(unsigned char b, bool foldAsciiCase) {
  return foldAsciiCase && b >= 'A' && b <= 'Z' ? static_cast<unsigned char>(b + 0x20) : b;
}

// The trie as the entries are added, before its states are numbered breadth first.
struct Trie {
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  std::vector<std::uint32_t> firstChild{kNone};
  std::vector<std::uint32_t> nextSibling{kNone};
  std::vector<std::uint32_t> least{kNone};  // lowest index of an entry ending here
  std::vector<std::uint8_t> label{0};
  std::vector<std::uint32_t> rootChild;  // per class: the start state has the most children

  std::uint32_t childOrAdd(std::uint32_t node, std::uint8_t cls) {
    std::uint32_t v = node == 0 ? rootChild[cls] : firstChild[node];
    if (node != 0) {
      while (v != kNone && label[v] != cls) v = nextSibling[v];
    }
    if (v != kNone) return v;
    v = static_cast<std::uint32_t>(label.size());
    firstChild.push_back(kNone);
    nextSibling.push_back(firstChild[node]);
    least.push_back(kNone);
    label.push_back(cls);
    firstChild[node] = v;
    if (node == 0) rootChild[cls] = v;
    return v;
  }
};

}  // namespace

Automaton::Automaton(const std::vector<Entry>& entries, bool foldAsciiCase,
                     std::size_t denseBytes) {
  if (entries.empty()) return;

  // Bytes that no entry holds all behave alike, and so do the two cases of a folded letter.
  bool used[256] = {};
  for (const Entry& e : entries) {
    for (const char c : e.bytes)
      used[canonical(static_cast<unsigned char>(c), foldAsciiCase)] = true;
  }
  int unusedClass = -1;
  for (int b = 0; b < 256; ++b) {
    const unsigned char self = static_cast<unsigned char>(b);
    if (canonical(self, foldAsciiCase) != self) continue;
    if (used[b]) {
      byteClass_[b] = static_cast<std::uint8_t>(classes_++);
    } else {
      if (unusedClass < 0) unusedClass = static_cast<int>(classes_++);
      byteClass_[b] = static_cast<std::uint8_t>(unusedClass);
    }
  }
  for (int b = 0; b < 256; ++b) {
    byteClass_[b] = byteClass_[canonical(static_cast<unsigned char>(b), foldAsciiCase)];
  }

  Trie trie;
  trie.rootChild.assign(classes_, Trie::kNone);
  for (const Entry& e : entries) {
    std::uint32_t node = 0;
    for (const char c : e.bytes)
      node = trie.childOrAdd(node, byteClass_[static_cast<unsigned char>(c)]);
    trie.least[node] = std::min(trie.least[node], static_cast<std::uint32_t>(e.index));
  }

  // Number the states breadth first, each state's edges sorted by class: a state's failure
  // link then always names an earlier state.
  const std::size_t states = trie.label.size();
  std::vector<std::uint32_t> order{0};  // trie node of each state
  std::vector<std::uint32_t> parent(states, 0);
  std::vector<std::uint32_t> edgeStart;
  std::vector<std::uint8_t> edgeClass;
  std::vector<std::uint32_t> edgeTarget;
  order.reserve(states);
  depth_.assign(states, 0);
  edgeStart.reserve(states + 1);
  edgeClass.reserve(states - 1);
  edgeTarget.reserve(states - 1);
  std::vector<std::pair<std::uint8_t, std::uint32_t>> kids;
  for (std::size_t s = 0; s < states; ++s) {
    edgeStart.push_back(static_cast<std::uint32_t>(edgeClass.size()));
    kids.clear();
    for (std::uint32_t v = trie.firstChild[order[s]]; v != Trie::kNone; v = trie.nextSibling[v]) {
      kids.emplace_back(trie.label[v], v);
    }
    std::sort(kids.begin(), kids.end());
    for (const auto& [cls, node] : kids) {
      const auto state = static_cast<std::uint32_t>(order.size());
      order.push_back(node);
      edgeClass.push_back(cls);
      edgeTarget.push_back(state);
      depth_[state] = depth_[s] + 1;
      parent[state] = static_cast<std::uint32_t>(s);
    }
  }
  edgeStart.push_back(static_cast<std::uint32_t>(edgeClass.size()));
  auto child = [&](std::uint32_t state, std::uint8_t cls) {
    const auto first = edgeClass.begin() + edgeStart[state];
    const auto last = edgeClass.begin() + edgeStart[state + 1];
    const auto it = std::lower_bound(first, last, cls);
    return it == last || *it != cls ? kNone
                                    : edgeTarget[static_cast<std::size_t>(it - edgeClass.begin())];
  };

  // The failure link of a state: the state of its longest proper suffix that is in the trie.
  std::vector<std::uint32_t> fail(states, 0);
  for (std::uint32_t s = 1; s < states; ++s) {  // the start state's children fail to it
    for (std::uint32_t e = edgeStart[s]; e < edgeStart[s + 1]; ++e) {
      std::uint32_t f = fail[s];
      for (;;) {
        const std::uint32_t w = child(f, edgeClass[e]);
        if (w != kNone) {
          fail[edgeTarget[e]] = w;
          break;
        }
        if (f == 0) break;
        f = fail[f];
      }
    }
  }

  outLength_.assign(states, 0);
  outIndex_.assign(states, 0);
  subtreeLeast_.assign(states, kNone);
  for (std::uint32_t s = 1; s < states; ++s) {
    const std::uint32_t least = trie.least[order[s]];
    subtreeLeast_[s] = least;
    if (least != kNone) {
      outLength_[s] = depth_[s];
      outIndex_[s] = least;
    } else {
      outLength_[s] = outLength_[fail[s]];
      outIndex_[s] = outIndex_[fail[s]];
    }
  }
  for (std::size_t s = states - 1; s > 0; --s) {
    subtreeLeast_[parent[s]] = std::min(subtreeLeast_[parent[s]], subtreeLeast_[s]);
  }

  // Rows for every state when they all fit the budget; otherwise for the states of the first
  // levels, those a search of ordinary text spends most of its steps in, as far as the budget
  // allows; the start state's at least. Records for the rest. A row is named by where it
  // begins, so that a step needs no multiplication.
  const std::size_t rowBytes = classes_ * sizeof(std::uint32_t);
  std::size_t dense = states;
  if (states * rowBytes > denseBytes) {
    dense = static_cast<std::size_t>(std::upper_bound(depth_.begin(), depth_.end(), kRowDepth) -
                                     depth_.begin());
    dense = std::clamp<std::size_t>(std::min(dense, denseBytes / rowBytes), 1, states);
  }
  const auto denseStates = static_cast<std::uint32_t>(dense);
  denseEnd_ = static_cast<std::uint32_t>(dense * classes_);
  std::vector<std::uint32_t> name(states);
  std::size_t recordsSize = 0;
  for (std::uint32_t s = 0; s < states; ++s) {
    if (s < denseStates) {
      name[s] = s * classes_;
      continue;
    }
    name[s] = static_cast<std::uint32_t>(denseEnd_ + recordsSize);
    const std::size_t k = edgeStart[s + 1] - edgeStart[s];
    recordsSize += 3 + (k + 3) / 4 + k;
  }
  auto tagged = [&](std::uint32_t s) {
    return outLength_[s] != 0 ? name[s] | kEndsEntry : name[s];
  };

  sparse_.assign(recordsSize, 0);
  for (std::uint32_t s = denseStates; s < states; ++s) {
    std::uint32_t* record = &sparse_[name[s] - denseEnd_];
    const std::uint32_t k = edgeStart[s + 1] - edgeStart[s];
    record[0] = s;
    record[1] = name[fail[s]];
    record[2] = k;
    std::copy_n(&edgeClass[edgeStart[s]], k, reinterpret_cast<std::uint8_t*>(record + 3));
    for (std::uint32_t j = 0; j < k; ++j)
      record[3 + (k + 3) / 4 + j] = tagged(edgeTarget[edgeStart[s] + j]);
  }

  // A row starts as a copy of its failure link's, which is shallower and so has one already.
  rows_.assign(denseEnd_, 0);
  for (std::uint32_t s = 0; s < denseStates; ++s) {
    std::uint32_t* row = &rows_[name[s]];
    if (s != 0) std::copy_n(&rows_[name[fail[s]]], classes_, row);
    for (std::uint32_t e = edgeStart[s]; e < edgeStart[s + 1]; ++e)
      row[edgeClass[e]] = tagged(edgeTarget[e]);
  }
}

std::uint32_t Automaton::nextSparse(std::uint32_t state, std::uint8_t cls) const {
  while (state >= denseEnd_) {
    const std::uint32_t* record = &sparse_[state - denseEnd_];
    const std::uint32_t k = record[2];
    const auto* classes = reinterpret_cast<const std::uint8_t*>(record + 3);
    const std::uint8_t* found =
        k <= 8 ? std::find(classes, classes + k, cls) : std::lower_bound(classes, classes + k, cls);
    if (found != classes + k && *found == cls) return record[3 + (k + 3) / 4 + (found - classes)];
    state = record[1];
  }
  return rows_[state + cls];
}

Automaton::Match Automaton::find(const char* h, std::size_t n, std::size_t from) const {
  constexpr std::size_t npos = std::string_view::npos;
  if (empty() || from >= n) return {npos, 0};
  std::uint32_t state = 0;
  std::uint32_t step = 0;
  std::size_t i = from;
  // Up to where the first entry ends. No entry that starts before from is ever seen: the
  // pass begins there in the start state.
  while (i < n) {
    step = next(state, static_cast<unsigned char>(h[i++]));
    state = step & ~kEndsEntry;
    if ((step & kEndsEntry) != 0) break;
  }
  if ((step & kEndsEntry) == 0) return {npos, 0};

  // Then on while an entry still to end could start earlier, or start as early with a lower
  // index: the bytes read since the earliest such start are what the state stands for.
  std::size_t bestStart = i - outLength_[number(state)];
  std::size_t bestIndex = outIndex_[number(state)];
  for (;;) {
    const std::size_t liveStart = i - depth_[number(state)];
    if (liveStart > bestStart ||
        (liveStart == bestStart && subtreeLeast_[number(state)] >= bestIndex))
      break;
    if (i == n) break;
    step = next(state, static_cast<unsigned char>(h[i++]));
    state = step & ~kEndsEntry;
    if ((step & kEndsEntry) != 0) {
      const std::uint32_t s = number(state);
      const std::size_t start = i - outLength_[s];
      if (start < bestStart || (start == bestStart && outIndex_[s] < bestIndex)) {
        bestStart = start;
        bestIndex = outIndex_[s];
      }
    }
  }
  return {bestStart, bestIndex};
}

}  // namespace ostrevo::match::internal
