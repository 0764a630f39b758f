// The lines the dialog prints while a search runs: the counting message, the message for a
// tree with nothing to search, the progress line that rewrites itself and the completion line.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/output.h"
#include "search/search.h"

namespace ostrevo {

class ProgressLines final : public Progress {
 public:
  // Writes to out, which must outlive it.
  explicit ProgressLines(console::Output& out) : out_(out) {}

  void counting() override;
  void nothingToSearch() override;
  void searching(std::int64_t processed, std::int64_t total, std::size_t results) override;
  void finished(std::int64_t processed, std::int64_t total, std::size_t results) override;

 private:
  console::Output& out_;
};

}  // namespace ostrevo
