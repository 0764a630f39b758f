// All of a Finder's patterns matched at once in one pass that never steps back: a trie of the
// patterns with failure links, read a byte at a time. The time is linear in the text whatever
// the patterns are, and the memory linear in their total length.
//
// The shallow states, where the pass spends most of its time, get a full row of successors
// (one per byte class); deeper ones keep only their own edges, packed in a few words, and
// fall back along failure links, which a byte can only climb as far as earlier bytes
// descended. Rows are few enough to stay in the processor's cache: a row for every state of
// a large trie would be visited at random and miss it at nearly every byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace ostrevo::match::internal {

class Automaton {
 public:
  struct Entry {
    std::string_view bytes;  // not empty
    std::size_t index;       // what find reports for it
  };
  struct Match {
    std::size_t offset;  // npos when nothing was found
    std::size_t index;
  };

  Automaton() = default;
  // foldAsciiCase: every ASCII letter of every entry matches itself in either case.
  // denseBytes: about how much memory the full rows of successors may take.
  Automaton(const std::vector<Entry>& entries, bool foldAsciiCase, std::size_t denseBytes);

  bool empty() const { return depth_.empty(); }

  // The earliest offset at or after from where an entry occurs wholly inside h[0, n), and the
  // lowest index among the entries that occur there.
  Match find(const char* h, std::size_t n, std::size_t from) const;

 private:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  // Set in a successor when the state it names ends an entry.
  static constexpr std::uint32_t kEndsEntry = 0x80000000u;
  // The deepest level that gets rows when not all states can.
  static constexpr std::uint32_t kRowDepth = 2;

  // A state is named by where it is kept: below denseEnd_, the offset of its row of
  // successors in rows_; from there on, denseEnd_ plus the offset of its record in sparse_:
  //   its number, its failure link, its count k of edges, the k classes four to a word, the
  //   k successors.
  // Either way the successors are tagged with kEndsEntry, so that a step needs one look at
  // one place in memory as long as it follows an edge or reaches a row.
  std::uint32_t next(std::uint32_t state, unsigned char byte) const {
    if (state < denseEnd_) [[likely]] {
      return rows_[state + byteClass_[byte]];
    }
    return nextSparse(state, byteClass_[byte]);
  }
  std::uint32_t nextSparse(std::uint32_t state, std::uint8_t cls) const;
  std::uint32_t number(std::uint32_t state) const {
    return state < denseEnd_ ? state / classes_ : sparse_[state - denseEnd_];
  }

  std::uint8_t byteClass_[256] = {};
  std::uint32_t classes_ = 0;
  std::uint32_t denseEnd_ = 0;  // rows x classes_: where records begin
  std::vector<std::uint32_t> rows_;
  std::vector<std::uint32_t> sparse_;

  // Per state number. The longest entry that ends at a state is the one that starts
  // earliest; subtreeLeast bounds the index of any entry that could still complete the bytes
  // the state stands for.
  std::vector<std::uint32_t> depth_;
  std::vector<std::uint32_t> outLength_;  // 0 when no entry ends here
  std::vector<std::uint32_t> outIndex_;
  std::vector<std::uint32_t> subtreeLeast_;
};

}  // namespace ostrevo::match::internal
