// The search pass on the calling thread alone: the walk, reading and matching one after
// another, with files opened a little ahead of their turn.
#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <utility>

#include "search/internal/file_search.h"
#include "search/plain_text.h"

namespace ostrevo::search_internal {
namespace {

// On a cold cache a search is mostly waiting for the disk, one file after another. So the walk
// runs a few files ahead of the reading: a file is opened as soon as the walk reaches it, and
// the system asked to start fetching its start, while the files before it are still being
// read and matched. The files are still read one at a time, in the walk's order.
constexpr std::size_t kFilesAhead = 16;

// A qualifying file that the walk has reached.
struct Upcoming {
  fs::WalkEntry entry;  // as the walk gave it; its folder held until the file is done
  FileKind kind = FileKind::kOther;
  // Opened ahead; none for a FIFO, device and the like, or a file that could not be opened.
  std::optional<zip::FileSource> file;
  // Not open for want of descriptors, or given back to the walk: opened when its turn comes.
  bool deferred = false;
  bool hinted = false;
};

// The qualifying files of a walk in its order, with up to kFilesAhead - 1 of them opened ahead
// of the one being read, as many as the descriptors left to the process allow: the walk keeps
// room for its own folders, and is given back a file's descriptor when it runs short anyway
// (a file given back is opened again when its turn comes). Running short never costs a file:
// only one that cannot be opened when nothing else is held gives no text.
class FilesAhead final : public fs::DescriptorLender {
 public:
  // The first `pass` qualifying files are passed over, unopened.
  FilesAhead(const std::string& root, bool docxOnly, std::int64_t pass)
      : walker_(root, this), docxOnly_(docxOnly), pass_(pass), limit_(filesAllowedAhead()) {}

  FilesAhead(const FilesAhead&) = delete;
  FilesAhead& operator=(const FilesAhead&) = delete;

  // The next file, or null at the end; valid until the next call, which closes it.
  Upcoming* next() {
    if (holding_) {
      Upcoming& done = ring_[head_];
      done.file.reset();  // closes it
      done.entry.folder.reset();
      head_ = (head_ + 1) % kFilesAhead;
      --count_;
      holding_ = false;
    }
    while (count_ < limit_ && reachNext()) {
    }
    if (count_ == 0) return nullptr;
    Upcoming& u = ring_[head_];
    if (u.deferred) openInTurn(u);
    holding_ = true;
    return &u;
  }

  // Tells how long the file handed out took to read and match, and how many bytes of text it
  // gave; one that waited for the disk turns the hints on, for the files held too.
  void took(std::chrono::nanoseconds elapsed, std::size_t bytes) {
    if (!waitedForDisk(elapsed, bytes)) return;
    if (hintsLeft_ == 0) {
      for (std::size_t i = 1; i < count_; ++i) hint(ring_[(head_ + i) % kFilesAhead]);
    }
    hintsLeft_ = kHintedFiles;
  }

  // The walk ran short of descriptors: the file opened last, furthest from its turn, is closed
  // and opened again in its turn, and fewer are opened ahead from now on.
  bool giveBackOne() override {
    const std::size_t first = holding_ ? 1 : 0;
    for (std::size_t i = count_; i > first; --i) {
      Upcoming& u = ring_[(head_ + i - 1) % kFilesAhead];
      if (!u.file) continue;
      closeUntilItsTurn(u);
      limit_ = std::max<std::size_t>(1, limit_ - 1);
      return true;
    }
    return false;
  }

 private:
  // Room kept for the walk's own folders, and for a file's folder still held for it.
  static constexpr std::size_t kWalkRoom = fs::Walker::kHeldFolders + 4;

  static std::size_t filesAllowedAhead() {
    const std::size_t spare = fs::spareDescriptors(kFilesAhead + kWalkRoom);
    return std::clamp<std::size_t>(spare > kWalkRoom ? spare - kWalkRoom : 0, 1, kFilesAhead);
  }

  // Walks on to the next qualifying file and puts it at the back; false at the end of the walk.
  bool reachNext() {
    Upcoming& u = ring_[(head_ + count_) % kFilesAhead];
    while (walker_.next(u.entry)) {
      const FileKind kind = searchedKind(u.entry, docxOnly_);
      if (kind == FileKind::kOther) continue;
      if (pass_ > 0) {
        --pass_;
        continue;
      }
      ++count_;
      u.kind = kind;
      u.file.reset();
      u.deferred = false;
      u.hinted = false;
      if (open(u) == fs::OpenResult::kShort) {
        // The descriptors left are fewer than thought: this one waits for its turn.
        u.deferred = true;
        limit_ = std::max<std::size_t>(1, count_ - 1);
      } else if (u.file && hintsLeft_ > 0) {
        hint(u);
        --hintsLeft_;
      }
      return true;
    }
    u.entry.folder.reset();
    return false;
  }

  // A FIFO or device that qualifies by its name is counted but never opened.
  static fs::OpenResult open(Upcoming& u) {
    u.file.emplace();
    const fs::OpenResult opened = u.file->open(u.entry);
    if (opened != fs::OpenResult::kOpened) u.file.reset();
    return opened;
  }

  // Opens a deferred file in its turn, when every file before it is closed; if the system is
  // still short, the files after it and the walk's spare folders are let go first.
  void openInTurn(Upcoming& u) {
    u.deferred = false;
    if (open(u) != fs::OpenResult::kShort) return;
    for (std::size_t i = 1; i < count_; ++i) {
      Upcoming& later = ring_[(head_ + i) % kFilesAhead];
      if (later.file) closeUntilItsTurn(later);
    }
    walker_.releaseSpareFolders();
    limit_ = 1;
    open(u);  // still short: nothing else is held, so the file cannot be read
  }

  // Closes an opened file to free its descriptor; it is opened again in its turn.
  static void closeUntilItsTurn(Upcoming& u) {
    u.file.reset();
    u.deferred = true;
    u.hinted = false;
  }

  // Asks the system to fetch what will be read of an opened file, once.
  static void hint(Upcoming& u) {
    if (u.hinted || !u.file) return;
    u.hinted = true;
    u.file->file().willNeed(bytesAhead(u.kind));
  }

  // Declared before the walker, so that the walker, which may call giveBackOne, goes first.
  std::array<Upcoming, kFilesAhead> ring_;
  fs::Walker walker_;
  bool docxOnly_;
  std::int64_t pass_;      // qualifying files still to pass over
  std::size_t limit_;      // files held at most, the one handed out included
  std::size_t head_ = 0;   // the oldest file held
  std::size_t count_ = 0;  // files held, the one handed out included
  bool holding_ = false;   // ring_[head_] has been handed out
  int hintsLeft_ = 0;      // files still to be given hints as they are reached
};

}  // namespace

std::vector<Result> searchOnOneThread(const std::string& root,
                                      const std::vector<std::string>& keywords, bool docxOnly,
                                      Progress& progress, Resume resume) {
  using Clock = std::chrono::steady_clock;
  const std::int64_t total = resume.total ? *resume.total : countFiles(root, docxOnly);
  if (total == 0) {
    progress.nothingToSearch();
    return {};
  }

  std::vector<Result> results = std::move(resume.results);
  results.reserve(64);
  std::int64_t processed = resume.done;
  auto last = Clock::now();

  FileSearcher searcher(keywords);
  FilesAhead files(root, docxOnly, resume.done);
  while (Upcoming* file = files.next()) {
    const std::size_t limit = std::min<std::size_t>(kMaxHitsPerFile, kMaxResults - results.size());
    const auto started = Clock::now();
    const std::size_t textBytes = searcher.search(
        file->entry, file->kind, file->file ? &*file->file : nullptr, limit, results);
    ++processed;
    // The clock is read only after a qualifying file, so a long run of files that do not
    // qualify leaves the progress as it was.
    const auto now = Clock::now();
    files.took(now - started, textBytes);
    if (now - last >= kProgressInterval) {
      progress.searching(processed, total, results.size());
      last = now;
    }
  }
  progress.finished(processed, total, results.size());
  return results;
}

}  // namespace ostrevo::search_internal
