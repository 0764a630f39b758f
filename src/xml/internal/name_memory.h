// Memory for the XML reader's name buffers (xml_names.h): a block that grows without its bytes
// being copied once it is large, so that the names of a deeply nested document, which may be
// as large as the document, are never held twice while they grow. Private to the XML reader.
#pragma once

#include <cstddef>

namespace ostrevo::xml::internal::name_memory {

// From this size on a block is taken from the system apart from the heap, and grows there
// without a copy; a smaller one comes from the heap, whose allocator may copy it as it grows
// (and, after a large block elsewhere was given back, keep the old copy as well), which for
// less than this costs nothing worth avoiding.
inline constexpr std::size_t kLargeBlock = std::size_t{1} << 20;

// The block of size bytes at block (null and 0 for none) grown to at least n bytes (more than
// size), its bytes kept; *grown is how many it has now. Null, with the block as it was, when
// there is no memory for it.
char* grow(char* block, std::size_t size, std::size_t n, std::size_t* grown);
// Gives back a block that grow() gave, with the size it gave; null does nothing.
void release(char* block, std::size_t size);

}  // namespace ostrevo::xml::internal::name_memory
