#include <sched.h>

#include <thread>

#include "search/internal/worker_pass.h"

namespace ostrevo::search_internal {

unsigned processorCount() {
  // The processors the process may run on (a container or taskset may allow fewer than the
  // machine has).
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? n : 1;
}

void spreadOverProcessorGroups(std::size_t /*worker*/) {}

}  // namespace ostrevo::search_internal
