// Reading files and asking about paths.
//
// None of these report errors: what cannot be read is empty or false.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "fs/walk.h"

namespace ostrevo::fs {

// True when path names a regular file, links followed: the only kind worth opening, since
// opening a FIFO or device can affect other processes (a FIFO's writer is let go). A path
// holding a NUL byte names nothing.
bool isRegularFile(const std::string& path);

// True when path names an existing directory, links followed. A path holding a NUL byte names
// nothing.
bool isDirectory(const std::string& path);

// The process's current working directory, when it can be determined.
std::optional<std::string> currentDirectory();

// True when path lies on a disk that seeks (a spinning one), where reading several files at
// once is slower than reading one after another; false when that cannot be told.
bool hasSeekPenalty(const std::string& path);

// How many blocks the calling thread has had read from a disk so far: a read that grew it waited
// for the disk, not for the processor. 0 where the system does not tell (Windows, which also
// takes no read-ahead hints).
std::uint64_t blocksReadByThisThread();

// How many more descriptors the process could open right now, counted up to max: what the
// limit leaves beside those open, inherited ones included. Where the system sets no such
// limit (Windows' handles), max.
std::size_t spareDescriptors(std::size_t max);

}  // namespace ostrevo::fs

namespace ostrevo::fs {

// A regular file opened for reading at any offset; closed when the object goes. Opening
// never blocks and refuses anything but a regular file (links followed). Opening is itself an
// act on a FIFO or device (a FIFO's waiting writer is let go), so callers make sure first that
// path is a file: isRegularFile, or the walk's listing (open(entry) looks itself).
class RandomAccessFile {
 public:
  RandomAccessFile() = default;
  ~RandomAccessFile();
  RandomAccessFile(const RandomAccessFile&) = delete;
  RandomAccessFile& operator=(const RandomAccessFile&) = delete;

  bool open(const std::string& path);
  // Opens an entry the walk gave, relative to the folder it was listed in (the root by its
  // path), if it is a regular file or a link that leads to one. A file listed as regular is
  // opened without following a link, so one swapped in since is refused; a link is looked at
  // before it is followed. kShort when the process ran short of descriptors: it may open once
  // something else is closed.
  OpenResult open(const WalkEntry& entry);
  bool isOpen() const { return handle_ >= 0; }
  // The file's size when it was opened.
  std::uint64_t size() const { return size_; }
  // Reads up to n bytes at offset into buf; returns how many were read (fewer at the end of
  // the file, 0 on an error).
  std::size_t readAt(std::uint64_t offset, char* buf, std::size_t n) const;
  // One read of up to n bytes at offset: how many were read, 0 at the end of the file, -1 on
  // an error.
  std::int64_t readSomeAt(std::uint64_t offset, char* buf, std::size_t n) const;
  // Asks the system to start fetching the file's first n bytes from the disk now, so that
  // reading them a little later waits less. Only a hint: it reads nothing itself, and where
  // the system takes no such hint (Windows) it does nothing.
  void willNeed(std::uint64_t n) const;

 private:
  std::intptr_t handle_ = -1;  // a descriptor or a HANDLE, by platform
  std::uint64_t size_ = 0;
};

}  // namespace ostrevo::fs

namespace ostrevo::fs {

// Reads the start of one file after another, piece by piece, into a buffer of its own whose
// memory is kept from file to file, so that the caller can look at each piece while it is
// still in the processor's cache. File is RandomAccessFile, or anything with its readSomeAt.
class PrefixReader {
 public:
  // The most that one read takes on every platform.
  static constexpr std::size_t kMaxPieceBytes = std::size_t{1} << 30;

  // Begins a file: at most maxBytes of it, in pieces of at most pieceBytes, which is more
  // than 0 and at most kMaxPieceBytes.
  void start(std::size_t maxBytes, std::size_t pieceBytes) {
    size_ = 0;
    max_ = maxBytes;
    piece_ = pieceBytes;
    ended_ = false;
  }

  // Reads the next piece onto the end of text(). False when nothing more came: maxBytes
  // reached, the end of the file, no memory for the piece (text() keeps what came before, as
  // at the end of the file), or a read error, after which text() is empty. A read of a
  // regular file that gives fewer bytes than asked has met the end, so a file shorter than a
  // piece costs one read.
  template <class File>
  bool readPiece(const File& file) {
    const std::size_t ask = std::min(piece_, max_ - size_);
    if (ended_ || ask == 0) return false;
    if (buf_.size() < size_ + ask && !grow(size_ + ask)) {
      ended_ = true;
      return false;
    }
    const std::int64_t got = file.readSomeAt(size_, buf_.data() + size_, ask);
    if (got < 0) {
      size_ = 0;
      ended_ = true;
      return false;
    }
    size_ += static_cast<std::size_t>(got);
    ended_ = static_cast<std::size_t>(got) < ask;
    return got > 0;
  }

  // What has been read of the file so far. Valid until the next call.
  std::string_view text() const { return std::string_view(buf_.data(), size_); }

 private:
  // Room for n bytes, what was read kept; false when there is no memory for it.
  bool grow(std::size_t n) {
    try {
      buf_.resize(n);
      return true;
    } catch (const std::bad_alloc&) {
      return false;
    }
  }

  std::string buf_;  // only its first size_ bytes belong to the file
  std::size_t size_ = 0;
  std::size_t max_ = 0;
  std::size_t piece_ = 1;
  bool ended_ = true;
};

}  // namespace ostrevo::fs
