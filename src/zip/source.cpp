/*
 * Serves reads by copying from the viewed bytes, cut short at their end.
 */
#include "zip/source.h"

#include <algorithm>
#include <cstring>

namespace ostrevo::zip {

std::size_t MemorySource::readAt(std::uint64_t offset, char* buf, std::size_t n) const {
  if (offset >= bytes_.size()) return 0;
  // The check above keeps this subtraction from wrapping; with 10 bytes, offset 8 and n 4 give 2.
  const std::size_t got =
      static_cast<std::size_t>(std::min<std::uint64_t>(n, bytes_.size() - offset));
  std::memcpy(buf, bytes_.data() + offset, got);
  return got;
}

}  // namespace ostrevo::zip
