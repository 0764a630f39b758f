#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "xml/internal/name_memory.h"

// A large block is a mapping of its own, which mremap grows in place where the addresses after
// it are free and otherwise moves by its page tables: its bytes are never copied.
namespace ostrevo::xml::internal::name_memory {

char* grow(char* block, std::size_t size, std::size_t n, std::size_t* grown) {
  if (n < kLargeBlock) {
    void* bigger = std::realloc(block, n);
    if (bigger == nullptr) return nullptr;
    *grown = n;
    return static_cast<char*>(bigger);
  }
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  if (n > SIZE_MAX - page) return nullptr;
  const std::size_t want = (n + page - 1) / page * page;
  void* bigger;
  if (size >= kLargeBlock) {
    bigger = mremap(block, size, want, MREMAP_MAYMOVE);
    if (bigger == MAP_FAILED) return nullptr;
  } else {
    bigger = mmap(nullptr, want, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (bigger == MAP_FAILED) return nullptr;
    if (size > 0) std::memcpy(bigger, block, size);
    std::free(block);
  }
  *grown = want;
  return static_cast<char*>(bigger);
}

void release(char* block, std::size_t size) {
  if (size < kLargeBlock) {
    std::free(block);
  } else {
    munmap(block, size);
  }
}

}  // namespace ostrevo::xml::internal::name_memory
