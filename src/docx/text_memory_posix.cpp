#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

#include "docx/internal/text_memory.h"

namespace ostrevo::docx::internal::text_memory {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

}  // namespace

char* allocate(std::size_t n, std::size_t* size) {
  if (n < kLargeBlock) {
    void* block = std::malloc(n);
    if (block == nullptr) return nullptr;
    *size = n;
    return static_cast<char*>(block);
  }
  // Whole huge pages, at a multiple of their size: a huge page can only back an aligned 2 MiB
  // that lies wholly in the mapping. Mapped a page larger, then trimmed to the aligned part.
  if (n > SIZE_MAX - 2 * kHugePage) return nullptr;
  const std::size_t want = (n + kHugePage - 1) & ~(kHugePage - 1);
  void* mapped = mmap(nullptr, want + kHugePage, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  char* const start = static_cast<char*>(mapped);
  const std::size_t before =
      (kHugePage - reinterpret_cast<std::uintptr_t>(start) % kHugePage) % kHugePage;
  char* const block = start + before;
  if (before > 0) munmap(start, before);
  if (before < kHugePage) munmap(block + want, kHugePage - before);
#ifdef MADV_HUGEPAGE
  // Only advice: where the system keeps huge pages off, the block has ordinary ones.
  madvise(block, want, MADV_HUGEPAGE);
#endif
  *size = want;
  return block;
}

void release(char* block, std::size_t size) {
  if (block == nullptr) return;
  if (size < kLargeBlock) {
    std::free(block);
  } else {
    munmap(block, size);
  }
}

}  // namespace ostrevo::docx::internal::text_memory
