#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "xml/internal/name_memory.h"

// Windows cannot move a block by its page tables. A large block is instead the start of a range
// of addresses reserved far beyond it, and grows by committing more of that range: only a
// block that outgrows its range (a gigabyte at first) is moved, and copied, to a range twice as
// large as it needs.
namespace ostrevo::xml::internal::name_memory {
namespace {

// Reserved addresses cost nothing but the addresses, of which a 64-bit process has terabytes;
// the Word path's names never pass 33 MiB.
constexpr std::size_t kReserved = std::size_t{1} << 30;
constexpr std::size_t kGranule = std::size_t{64} << 10;

}  // namespace

char* grow(char* block, std::size_t size, std::size_t n, std::size_t* grown) {
  if (n < kLargeBlock) {
    void* bigger = std::realloc(block, n);
    if (bigger == nullptr) return nullptr;
    *grown = n;
    return static_cast<char*>(bigger);
  }
  if (n > SIZE_MAX / 4) return nullptr;
  const std::size_t want = (n + kGranule - 1) / kGranule * kGranule;
  if (size >= kLargeBlock) {
    // Within the range reserved with the block, where it reaches that far.
    MEMORY_BASIC_INFORMATION after{};
    if (VirtualQuery(block + size, &after, sizeof after) == sizeof after &&
        after.State == MEM_RESERVE && after.AllocationBase == block &&
        after.RegionSize >= want - size &&
        VirtualAlloc(block + size, want - size, MEM_COMMIT, PAGE_READWRITE) != nullptr) {
      *grown = want;
      return block;
    }
  }
  const std::size_t range = want <= kReserved / 2 ? kReserved : 2 * want;
  auto* bigger = static_cast<char*>(VirtualAlloc(nullptr, range, MEM_RESERVE, PAGE_READWRITE));
  if (bigger == nullptr) return nullptr;
  if (VirtualAlloc(bigger, want, MEM_COMMIT, PAGE_READWRITE) == nullptr) {
    VirtualFree(bigger, 0, MEM_RELEASE);
    return nullptr;
  }
  if (size > 0) std::memcpy(bigger, block, size);
  release(block, size);
  *grown = want;
  return bigger;
}

void release(char* block, std::size_t size) {
  if (size < kLargeBlock) {
    std::free(block);
  } else {
    VirtualFree(block, 0, MEM_RELEASE);
  }
}

}  // namespace ostrevo::xml::internal::name_memory
