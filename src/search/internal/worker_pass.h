// The search pass spread over worker threads, its results committed in the walk's order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fs/walk.h"
#include "search/search.h"

namespace ostrevo::search_internal {

// Descriptors kept for one walk: its own folders and a few it opens before letting others go.
inline constexpr std::size_t kWalkRoom = fs::Walker::kHeldFolders + 4;

// Files the walk may run ahead of the oldest file not yet committed. A file that takes long
// holds up the commits behind it, not the workers, until the walk has this many ahead; each
// waiting file costs its path and holds its folder's descriptor.
inline constexpr std::size_t kWindowFiles = 256;

// Bytes the waiting files' paths and records not yet committed may take before the walk
// waits: paths and snippets can be long, and memory must stay bounded whatever the tree.
inline constexpr std::size_t kWindowBytes = std::size_t{2} * 1024 * 1024;

struct WorkerPlan {
  unsigned workers = 1;
  std::size_t windowFiles = kWindowFiles;
};

// The plan for searching with the given number of workers on the descriptors the process has
// spare: every walk, waiting file and worker's file held at once must fit, with the window
// made smaller where it must; none when even two waiting files a worker do not fit, where the
// one-thread pass, which needs only a few, is the one to run.
std::optional<WorkerPlan> planWorkers(unsigned workers);

// The search pass with the count walk, the search walk and plan.workers workers each on a
// thread of its own; the caller's thread tells progress. Gives what searchOnOneThread gives,
// to which it falls back when the threads cannot be started. Throws std::bad_alloc where the
// one-thread pass would.
std::vector<Result> searchOnWorkers(const std::string& root,
                                    const std::vector<std::string>& keywords, bool docxOnly,
                                    Progress& progress, const WorkerPlan& plan,
                                    const SearchSettings::FileHook& beforeFile);

// The logical processors the process may run on, at least 1.
unsigned processorCount();

// Puts the calling worker thread on a processor group of its own turn, where the machine has
// more than one (Windows runs a process's threads in one group unless told otherwise).
void spreadOverProcessorGroups(std::size_t worker);

}  // namespace ostrevo::search_internal
