// Memory for the Word path's text buffer: blocks that cost only what is written to them.
#pragma once

#include <cstddef>

namespace ostrevo::docx::internal::text_memory {

// From this size on a block is taken from the system apart from the heap: on Linux in whole
// 2 MiB pages aligned to them and marked for transparent huge pages, so that a megabyte of
// text costs the system one page fault instead of 256 (where a fault costs microseconds, as in
// a virtual machine, that is most of what gathering the text costs beyond the copying). A
// smaller block comes from the heap: room for the text of less than a megabyte of XML, a
// fraction of it, is not worth making a huge page for (zeroing 2 MiB costs as much as a few
// dozen faults), nor is it for a reader that reads only one such document.
inline constexpr std::size_t kLargeBlock = std::size_t{1} << 20;

// A block of at least n bytes, nothing written to it; *size is how many it has. Null when
// there is no memory for it: the caller goes on with what it has.
char* allocate(std::size_t n, std::size_t* size);
// Gives back a block that allocate() gave, with the size it gave; null does nothing.
void release(char* block, std::size_t size);

}  // namespace ostrevo::docx::internal::text_memory
