// All of a Finder's patterns matched at once in one pass that never steps back: a trie of the
// patterns with failure links, read a byte at a time. The time is linear in the text whatever
// the patterns are, and the memory linear in their total length.
//
// The shallow states, where the pass spends nearly all its time, get a full row of successors
// (one per byte class); deeper ones keep only their own edges and fall back along failure
// links, which a byte can only climb as far as earlier bytes descended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace ostrevo::scan {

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
  // denseBytes: roughly how much memory the full rows of successors may take.
  Automaton(const std::vector<Entry>& entries, bool foldAsciiCase, std::size_t denseBytes);

  bool empty() const { return depth_.empty(); }

  // The earliest offset at or after from where an entry occurs wholly inside h[0, n), and the
  // lowest index among the entries that occur there.
  Match find(const char* h, std::size_t n, std::size_t from) const;

 private:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  // Set in a successor when the state it names ends an entry.
  static constexpr std::uint32_t kEndsEntry = 0x80000000u;

  std::uint32_t next(std::uint32_t state, unsigned char byte) const {
    if (state < denseStates_) [[likely]] {
      return rows_[state * classes_ + byteClass_[byte]];
    }
    return nextSparse(state, byteClass_[byte]);
  }
  std::uint32_t nextSparse(std::uint32_t state, std::uint8_t cls) const;
  std::uint32_t child(std::uint32_t state, std::uint8_t cls) const;
  std::uint32_t tagged(std::uint32_t state) const {
    return outLength_[state] != 0 ? state | kEndsEntry : state;
  }

  std::uint8_t byteClass_[256] = {};
  std::uint32_t classes_ = 0;
  std::uint32_t denseStates_ = 0;    // states 0 .. denseStates_ - 1 have a full row
  std::vector<std::uint32_t> rows_;  // denseStates_ x classes_ successors, tagged

  // Per state, numbered breadth first (0 is the start). The longest entry that ends here is
  // the one that starts earliest; subtreeLeast bounds the index of any entry that could still
  // complete the bytes read so far.
  std::vector<std::uint32_t> depth_;
  std::vector<std::uint32_t> fail_;
  std::vector<std::uint32_t> outLength_;  // 0 when no entry ends here
  std::vector<std::uint32_t> outIndex_;
  std::vector<std::uint32_t> subtreeLeast_;
  // The trie's own edges, sorted by class within each state.
  std::vector<std::uint32_t> edgeStart_;  // states + 1
  std::vector<std::uint8_t> edgeClass_;
  std::vector<std::uint32_t> edgeTarget_;
};

}  // namespace ostrevo::scan
