// The search pass on worker threads.
//
// Four kinds of thread share one lock:
//  - the count walk counts the qualifying files, beside everything else, where the one-thread
//    pass counts them first;
//  - the search walk puts each qualifying file, numbered in its order, into the window;
//  - each worker takes the next file of the window, reads and matches it with readers of its
//    own, and leaves the file's records in its place;
//  - the calling thread tells progress and nothing else, so output comes from one thread.
// Whichever worker completes the oldest file of the window commits it, and every completed one
// after it, in order: their records are appended (kMaxResults in all), processed counted and
// their places freed for the walk. So the results are in the walk's order whatever order the
// files finish in, and the cap falls where the one-thread pass puts it.
//
// Descriptors: planWorkers made sure the walks, the window's folders and the workers' files fit
// beside each other. Should the process run short anyway (the limit lowered, the system's table
// full), threads that wait for each other's descriptors could lose a folder or a file to each
// other. So the first walk or worker that runs short stops them all, nothing is committed after
// the files committed so far, and the search goes on from there on one thread, whose pass is
// proved under any limit: it walks again, passing over those files unopened.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "fs/file.h"
#include "search/internal/file_search.h"
#include "search/internal/worker_pass.h"
#include "zip/source.h"

namespace ostrevo::search_internal {
namespace {

using Clock = std::chrono::steady_clock;

// A qualifying file, from the walk until it is committed.
struct Job {
  fs::WalkEntry entry;  // its folder held until the file is committed
  FileKind kind = FileKind::kOther;
  bool done = false;
  std::vector<Result> records;
};

std::size_t bytesOf(const std::vector<Result>& records) {
  std::size_t bytes = 0;
  for (const Result& r : records) bytes += r.Name.size() + r.Path.size() + r.Snippet.size();
  return bytes;
}

class WorkerPass {
 public:
  WorkerPass(const std::string& root, const std::vector<std::string>& keywords, bool docxOnly,
             Progress& progress, const WorkerPlan& plan, const SearchSettings::FileHook& beforeFile)
      : root_(root),
        keywords_(keywords),
        docxOnly_(docxOnly),
        progress_(progress),
        workers_(plan.workers),
        beforeFile_(beforeFile),
        window_(plan.windowFiles) {
    results_.reserve(64);
  }

  // False when the threads could not be started; nothing has been told then.
  bool start();
  // The results, once the search is over; empty with *resume set where it was handed over,
  // for the one-thread pass to go on from there once this pass and all it holds are gone.
  std::vector<Result> finish(std::optional<Resume>* resume);

 private:
  // A walk short of descriptors hands the search over to one thread; the walk gives up, and
  // what it finds from then on is not used.
  class WalkLender final : public fs::DescriptorLender {
   public:
    explicit WalkLender(WorkerPass& pass) : pass_(pass) {}
    bool giveBackOne() override {
      pass_.handOver();
      return false;
    }

   private:
    WorkerPass& pass_;
  };

  void count();
  void walk();
  // Asks the system to fetch the start of a file the walk reached, opening it for a moment on
  // the walk's thread; a file that cannot be opened now is simply not hinted.
  static void hint(const fs::WalkEntry& entry, FileKind kind);
  void work(std::size_t worker);
  // Commits the completed files at the front of the window. Called with the lock held.
  void commitReady();
  // Stops every thread, the commits first, for the one-thread pass to go on.
  void handOver() { stop({}, true); }
  void fail(std::exception_ptr error) { stop(std::move(error), false); }
  // Tells every thread to stop, with the failure that ends the search or the hand-over, if any.
  void stop(std::exception_ptr error, bool handOver);
  void stopAndJoin();

  Job& slot(std::int64_t index) {
    return window_[static_cast<std::size_t>(index) % window_.size()];
  }
  bool finished() const { return walkDone_ && committed_ == walked_; }
  bool hasRoom() const {
    const auto waiting = static_cast<std::size_t>(walked_ - committed_);
    return waiting < window_.size() && (waiting == 0 || pendingBytes_ < kWindowBytes);
  }
  // A walk that found the window full goes on once it is half empty, not at every commit:
  // waking it costs two system calls, which at every file would cost more than the reading.
  bool hasRoomAgain() const {
    const auto waiting = static_cast<std::size_t>(walked_ - committed_);
    return waiting <= window_.size() / 2 && (waiting == 0 || pendingBytes_ <= kWindowBytes / 2);
  }
  bool over() const { return failure_ || handedOver_; }

  const std::string& root_;
  const std::vector<std::string>& keywords_;
  const bool docxOnly_;
  Progress& progress_;
  const unsigned workers_;
  const SearchSettings::FileHook& beforeFile_;

  std::vector<std::thread> threads_;
  std::atomic<bool> stopping_{false};  // also read without the lock by the walks

  std::mutex mutex_;
  std::condition_variable workCv_;    // workers: a file to take
  std::condition_variable walkCv_;    // the search walk: room in the window
  std::condition_variable callerCv_;  // the calling thread: the count, a commit, the end
  std::vector<Job> window_;
  std::int64_t walked_ = 0;     // files put into the window
  std::int64_t taken_ = 0;      // files taken by workers
  std::int64_t committed_ = 0;  // files committed: processed
  std::size_t pendingBytes_ = 0;
  bool walkDone_ = false;
  int idleWorkers_ = 0;
  bool walkWaiting_ = false;
  bool callerWaitsCommit_ = false;
  // Files the walk still hints as it reaches them; set by a worker that waited for the disk.
  std::atomic<int> hintsLeft_{0};
  bool handedOver_ = false;  // short of descriptors: one thread goes on after committed_
  std::optional<std::int64_t> total_;
  Clock::time_point countedAt_;
  std::vector<Result> results_;
  std::exception_ptr failure_;
};

bool WorkerPass::start() {
  try {
    threads_.reserve(workers_ + 2);
    threads_.emplace_back([this] { count(); });
    threads_.emplace_back([this] { walk(); });
    for (std::size_t i = 0; i < workers_; ++i) threads_.emplace_back([this, i] { work(i); });
  } catch (const std::system_error&) {
    stopAndJoin();
    return false;
  }
  return true;
}

std::vector<Result> WorkerPass::finish(std::optional<Resume>* resume) {
  std::unique_lock lock(mutex_);
  std::optional<Clock::time_point> last;
  while (!over() && !(finished() && total_)) {
    if (!total_) {
      // The first progress line waits for the total, as it follows the count on one thread.
      callerCv_.wait(lock);
      continue;
    }
    if (!last) last = countedAt_;
    if (callerCv_.wait_until(lock, *last + kProgressInterval,
                             [&] { return over() || finished(); })) {
      continue;
    }
    // As on one thread, the line comes after the first file handled once the interval is up.
    const std::int64_t seen = committed_;
    callerWaitsCommit_ = true;
    callerCv_.wait(lock, [&] { return over() || finished() || committed_ != seen; });
    callerWaitsCommit_ = false;
    if (committed_ == seen) continue;
    const std::int64_t processed = committed_;
    const std::size_t results = results_.size();
    const std::int64_t total = *total_;
    lock.unlock();
    progress_.searching(processed, total, results);
    lock.lock();
    last = Clock::now();
  }
  lock.unlock();
  stopAndJoin();
  if (failure_) std::rethrow_exception(failure_);
  if (handedOver_) {
    resume->emplace(Resume{committed_, std::move(results_), total_});
    return {};
  }
  if (*total_ == 0) {
    progress_.nothingToSearch();
    return {};
  }
  progress_.finished(committed_, *total_, results_.size());
  return std::move(results_);
}

void WorkerPass::stop(std::exception_ptr error, bool handOver) {
  {
    std::lock_guard lock(mutex_);
    if (error && !failure_) failure_ = std::move(error);
    handedOver_ = handedOver_ || handOver;
    stopping_ = true;
  }
  workCv_.notify_all();
  walkCv_.notify_all();
  callerCv_.notify_all();
}

void WorkerPass::stopAndJoin() {
  stop({}, false);
  for (std::thread& t : threads_) t.join();
  threads_.clear();
}

void WorkerPass::count() {
  try {
    WalkLender lender(*this);
    fs::Walker walker(root_, &lender);
    fs::WalkEntry entry;
    std::int64_t total = 0;
    bool whole = false;
    while (!stopping_) {
      if (!walker.next(entry)) {
        whole = !stopping_;  // a walk stopped part-way, for want of descriptors, counts nothing
        break;
      }
      if (searchedKind(entry, docxOnly_) != FileKind::kOther) ++total;
    }
    if (!whole) return;
    {
      std::lock_guard lock(mutex_);
      total_ = total;
      countedAt_ = Clock::now();
    }
    callerCv_.notify_all();
  } catch (...) {
    fail(std::current_exception());
  }
}

void WorkerPass::walk() {
  try {
    WalkLender lender(*this);
    fs::Walker walker(root_, &lender);
    fs::WalkEntry entry;
    while (!stopping_) {
      if (!walker.next(entry)) break;
      const FileKind kind = searchedKind(entry, docxOnly_);
      if (kind == FileKind::kOther) continue;
      if (hintsLeft_.load(std::memory_order_relaxed) > 0) {
        hintsLeft_.fetch_sub(1, std::memory_order_relaxed);
        hint(entry, kind);
      }
      std::unique_lock lock(mutex_);
      if (!hasRoom()) {
        walkWaiting_ = true;
        walkCv_.wait(lock, [&] { return stopping_ || hasRoomAgain(); });
        walkWaiting_ = false;
      }
      if (stopping_) break;
      Job& job = slot(walked_);
      job.entry = entry;  // keeps the job's path memory
      job.kind = kind;
      pendingBytes_ += job.entry.path.size();
      ++walked_;
      if (idleWorkers_ > 0) workCv_.notify_one();
    }
    bool end = false;
    {
      std::lock_guard lock(mutex_);
      walkDone_ = true;
      end = finished();
    }
    workCv_.notify_all();
    if (end) callerCv_.notify_all();
  } catch (...) {
    fail(std::current_exception());
  }
}

void WorkerPass::work(std::size_t worker) {
  try {
    spreadOverProcessorGroups(worker);
    FileSearcher searcher(keywords_);
    std::uint64_t blocksRead = fs::blocksReadByThisThread();
    std::unique_lock lock(mutex_);
    for (;;) {
      while (!stopping_ && taken_ == walked_ && !walkDone_) {
        ++idleWorkers_;
        workCv_.wait(lock);
        --idleWorkers_;
      }
      if (stopping_ || taken_ == walked_) return;
      const std::int64_t index = taken_++;
      Job& job = slot(index);
      // Once the cap is reached by the files before this one, its hits are not wanted.
      const std::size_t limit = results_.size() < kMaxResults ? kMaxHitsPerFile : 0;
      lock.unlock();

      if (beforeFile_) beforeFile_(index);
      const auto started = Clock::now();
      std::optional<zip::FileSource> file(std::in_place);
      const fs::OpenResult opened = file->open(job.entry);
      if (opened == fs::OpenResult::kShort) {
        handOver();
        return;
      }
      if (opened != fs::OpenResult::kOpened) file.reset();
      const std::size_t textBytes =
          searcher.search(job.entry, job.kind, file ? &*file : nullptr, limit, job.records);
      file.reset();
      // A file that took long turns the hints on if it was read from the disk: on a busy
      // processor a file read from memory often takes as long, and hints would cost it calls.
      if (waitedForDisk(Clock::now() - started, textBytes)) {
        const std::uint64_t blocks = fs::blocksReadByThisThread();
        if (blocks != blocksRead) hintsLeft_.store(kHintedFiles, std::memory_order_relaxed);
        blocksRead = blocks;
      }

      lock.lock();
      job.done = true;
      pendingBytes_ += bytesOf(job.records);
      commitReady();
    }
  } catch (...) {
    fail(std::current_exception());
  }
}

void WorkerPass::hint(const fs::WalkEntry& entry, FileKind kind) {
  fs::RandomAccessFile file;
  if (file.open(entry) == fs::OpenResult::kOpened) file.willNeed(bytesAhead(kind));
}

void WorkerPass::commitReady() {
  if (handedOver_) return;  // the one-thread pass goes on from committed_
  bool any = false;
  while (committed_ < walked_) {
    Job& job = slot(committed_);
    if (!job.done) break;
    pendingBytes_ -= job.entry.path.size() + bytesOf(job.records);
    try {
      for (Result& r : job.records) {
        if (results_.size() >= kMaxResults) break;
        results_.push_back(std::move(r));
      }
    } catch (const std::bad_alloc&) {
      // No room for more records: the file keeps those already taken, as on one thread.
    }
    job.records.clear();
    job.entry.folder.reset();
    job.done = false;
    ++committed_;
    any = true;
  }
  if (!any) return;
  if (walkWaiting_ && hasRoomAgain()) walkCv_.notify_one();
  if (callerWaitsCommit_ || finished()) callerCv_.notify_all();
}

}  // namespace

std::optional<WorkerPlan> planWorkers(unsigned workers) {
  const std::size_t walks = 2 * kWalkRoom;
  const std::size_t need = walks + workers + kWindowFiles;
  const std::size_t spare = fs::spareDescriptors(need);
  if (spare >= need) return WorkerPlan{workers, kWindowFiles};
  const std::size_t least = walks + workers + std::size_t{2} * workers;
  if (spare < least) return std::nullopt;
  return WorkerPlan{workers, spare - walks - workers};
}

std::vector<Result> searchOnWorkers(const std::string& root,
                                    const std::vector<std::string>& keywords, bool docxOnly,
                                    Progress& progress, const WorkerPlan& plan,
                                    const SearchSettings::FileHook& beforeFile) {
  // The one-thread pass goes on only once the worker pass is gone: the window's files hold their
  // folders open, and short of descriptors those may be the very ones it needs to open the root.
  std::optional<Resume> resume;
  {
    WorkerPass pass(root, keywords, docxOnly, progress, plan, beforeFile);
    if (!pass.start()) {
      resume.emplace();
    } else {
      std::vector<Result> results = pass.finish(&resume);
      if (!resume) return results;
    }
  }
  return searchOnOneThread(root, keywords, docxOnly, progress, std::move(*resume));
}

}  // namespace ostrevo::search_internal
