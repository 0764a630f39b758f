#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>
#include <vector>

#include "fs/file.h"
#include "fs/internal/walk_platform.h"
#include "fs/path.h"

namespace ostrevo::fs {

using namespace internal;
namespace {

// O_NONBLOCK: should a FIFO be met after all, opening it does not wait for a writer.
constexpr int kFileFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// Keeps fd if it is a regular file, its size in *size; closes it otherwise.
bool keepIfRegular(int fd, std::uint64_t* size) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
    ::close(fd);
    return false;
  }
  *size = static_cast<std::uint64_t>(st.st_size);
  return true;
}

}  // namespace

RandomAccessFile::~RandomAccessFile() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

bool RandomAccessFile::open(const std::string& path) {
  if (handle_ >= 0 || hasNul(path)) return false;
  // Callers ask isRegularFile first, since opening a FIFO or device is already an act on it;
  // should one be swapped in since, O_NONBLOCK keeps a FIFO from waiting for a writer and
  // keepIfRegular refuses it.
  const int fd = ::open(path.c_str(), kFileFlags);
  if (fd < 0 || !keepIfRegular(fd, &size_)) return false;
  handle_ = fd;
  return true;
}

OpenResult RandomAccessFile::open(const WalkEntry& entry) {
  if (handle_ >= 0) return OpenResult::kFailed;
  int flags = kFileFlags;
  switch (entry.type) {
    case EntryType::kFile:
      // Listed as a regular file: a link put in its place since is refused (ELOOP), not
      // followed. The root was typed by following links, so it is opened the same way.
      if (entry.folder) flags |= O_NOFOLLOW;
      break;
    case EntryType::kLink:
    case EntryType::kUnknown:
      if (!leadsToFile(entry)) return OpenResult::kFailed;
      break;
    case EntryType::kDirectory:
    case EntryType::kSpecial:
      return OpenResult::kFailed;
  }
  // The name ends the entry's path, so it is a C string as it stands: no copy per file.
  const int fd = entry.folder
                     ? ::openat(static_cast<int>(entry.folder->handle()), entry.name.data(), flags)
                 : hasNul(entry.path) ? -1
                                      : ::open(entry.path.c_str(), flags);
  if (fd < 0) return isShortOfDescriptors(errno) ? OpenResult::kShort : OpenResult::kFailed;
  if (!keepIfRegular(fd, &size_)) return OpenResult::kFailed;
  handle_ = fd;
  return OpenResult::kOpened;
}

std::int64_t RandomAccessFile::readSomeAt(std::uint64_t offset, char* buf, std::size_t n) const {
  for (;;) {
    const ssize_t r = ::pread(static_cast<int>(handle_), buf, n, static_cast<off_t>(offset));
    if (r >= 0) return r;
    if (errno != EINTR) return -1;
  }
}

void RandomAccessFile::willNeed(std::uint64_t n) const {
  // A length of 0 would mean the whole file.
  const std::uint64_t len = std::min(n, size_);
  if (handle_ < 0 || len == 0) return;
  ::posix_fadvise(static_cast<int>(handle_), 0, static_cast<off_t>(len), POSIX_FADV_WILLNEED);
}

bool isRegularFile(const std::string& path) {
  if (path.empty() || hasNul(path)) return false;
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isDirectory(const std::string& path) {
  if (path.empty() || hasNul(path)) return false;
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<std::string> currentDirectory() {
  std::string buf(PATH_MAX, '\0');
  for (;;) {
    if (::getcwd(buf.data(), buf.size()) != nullptr) {
      buf.resize(std::strlen(buf.c_str()));
      return buf;
    }
    if (errno != ERANGE) return std::nullopt;
    buf.resize(buf.size() * 2);
  }
}

bool hasSeekPenalty(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  // The block device of the file system; a partition's queue is its disk's, one level up.
  // File systems on no block device (tmpfs, network and overlay ones) have no such entry.
  const std::string device =
      "/sys/dev/block/" + std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
  for (const char* queue : {"/queue/rotational", "/../queue/rotational"}) {
    std::ifstream in(device + queue);
    char rotational = 0;
    if (in.get(rotational)) return rotational == '1';
  }
  return false;
}

std::uint64_t blocksReadByThisThread() {
  rusage usage;
  if (::getrusage(RUSAGE_THREAD, &usage) != 0 || usage.ru_inblock < 0) return 0;
  return static_cast<std::uint64_t>(usage.ru_inblock);
}

namespace {

// Counted by taking them, up to max: the lowest free numbers may lie anywhere below the limit,
// among descriptors a parent left open, so the limit alone does not tell. Two calls each.
std::size_t spareByTaking(std::size_t max) {
  std::vector<int> taken;
  taken.reserve(max);
  const int first = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (first >= 0) taken.push_back(first);
  while (first >= 0 && taken.size() < max) {
    const int fd = ::fcntl(first, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) break;
    taken.push_back(fd);
  }
  for (const int fd : taken) ::close(fd);
  return taken.size();
}

// The limit less the descriptors open below it, as /proc/self/fd lists them (its own among
// them, left out): a handful of calls where taking them costs hundreds. Empty where there is
// no such listing.
std::optional<std::size_t> spareByListing() {
  rlimit limit;
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return std::nullopt;
  const int dirFd = ::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return std::nullopt;
  DIR* dir = ::fdopendir(dirFd);
  if (dir == nullptr) {
    ::close(dirFd);
    return std::nullopt;
  }
  const rlim_t cap = limit.rlim_cur;
  std::size_t open = 0;
  errno = 0;
  while (const dirent* e = ::readdir(dir)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    const unsigned long fd = std::strtoul(e->d_name, nullptr, 10);
    if (fd != static_cast<unsigned long>(dirFd) && fd < cap) ++open;
  }
  const bool listed = errno == 0;
  ::closedir(dir);
  if (!listed) return std::nullopt;
  if (cap == RLIM_INFINITY) return std::numeric_limits<std::size_t>::max();
  return cap > open ? static_cast<std::size_t>(cap - open) : 0;
}

}  // namespace

std::size_t spareDescriptors(std::size_t max) {
  if (const std::optional<std::size_t> spare = spareByListing()) return std::min(*spare, max);
  return spareByTaking(max);
}

}  // namespace ostrevo::fs
