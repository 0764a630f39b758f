#include <windows.h>

#include "search/internal/worker_pass.h"

namespace ostrevo::search_internal {

unsigned processorCount() {
  // Every processor group's: a machine with more than 64 logical processors has several.
  const DWORD n = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  return n > 0 ? static_cast<unsigned>(n) : 1;
}

void spreadOverProcessorGroups(std::size_t worker) {
  const WORD groups = GetActiveProcessorGroupCount();
  if (groups <= 1) return;
  // Before Windows 11 a process's threads stay in the group it started in; the workers are
  // dealt out over the groups in turn.
  GROUP_AFFINITY affinity = {};
  affinity.Group = static_cast<WORD>(worker % groups);
  const DWORD inGroup = GetActiveProcessorCount(affinity.Group);
  if (inGroup == 0) return;
  affinity.Mask = inGroup >= 64 ? ~KAFFINITY{0} : (KAFFINITY{1} << inGroup) - 1;
  SetThreadGroupAffinity(GetCurrentThread(), &affinity, nullptr);
}

}  // namespace ostrevo::search_internal
