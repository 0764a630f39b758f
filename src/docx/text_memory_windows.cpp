#include <cstdlib>

#include "docx/internal/text_memory.h"

// Windows gives huge pages only to a process holding the right to lock memory, which a
// program started by a double click does not: every block comes from the heap.
namespace ostrevo::docx::internal::text_memory {

char* allocate(std::size_t n, std::size_t* size) {
  void* block = std::malloc(n);
  if (block == nullptr) return nullptr;
  *size = n;
  return static_cast<char*>(block);
}

void release(char* block, std::size_t /*size*/) { std::free(block); }

}  // namespace ostrevo::docx::internal::text_memory
