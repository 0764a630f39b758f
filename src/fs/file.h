// Reading files and asking about paths.
//
// None of these report errors: what cannot be read is empty or false.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace ostrevo::fs {

// Up to maxBytes bytes from the start of the file at path, following links. Only regular
// files are read: a directory, FIFO, socket or device gives empty text, and opening never
// blocks. A read error gives empty text. Opening is itself an act on a FIFO or device, so
// callers make sure first that path is a file (isRegularFile, or the walk's listing).
std::string readFilePrefix(const std::string& path, std::size_t maxBytes);

// The same, into buf, whose size only ever grows so that its memory is reused from file to
// file; returns the number of bytes read into the front of buf.
std::size_t readFilePrefixInto(const std::string& path, std::size_t maxBytes, std::string& buf);

// The same, read in pieces of at most pieceBytes, with onPiece(bytesSoFar) called after each
// so that the caller can look at a piece while it is still in the processor's cache. buf may
// move between calls. After a read error the result is 0, whatever pieces came before.
std::size_t readFilePrefixInto(const std::string& path, std::size_t maxBytes, std::string& buf,
                               std::size_t pieceBytes,
                               const std::function<void(std::size_t)>& onPiece);

// True when path names a regular file, links followed: the only kind worth opening, since
// opening a FIFO or device can affect other processes (a FIFO's writer is let go). A path
// holding a NUL byte names nothing.
bool isRegularFile(const std::string& path);

// True when path names an existing directory, links followed. A path holding a NUL byte names
// nothing.
bool isDirectory(const std::string& path);

// The process's current working directory, when it can be determined.
std::optional<std::string> currentDirectory();

}  // namespace ostrevo::fs

namespace ostrevo::fs {

// A regular file opened for reading at any offset; closed when the object goes. Opening
// never blocks and refuses anything but a regular file (links followed); as with
// readFilePrefix, callers make sure first that path is a file.
class RandomAccessFile {
 public:
  RandomAccessFile() = default;
  ~RandomAccessFile();
  RandomAccessFile(const RandomAccessFile&) = delete;
  RandomAccessFile& operator=(const RandomAccessFile&) = delete;

  bool open(const std::string& path);
  bool isOpen() const { return handle_ >= 0; }
  // The file's size when it was opened.
  std::uint64_t size() const { return size_; }
  // Reads up to n bytes at offset into buf; returns how many were read (fewer at the end of
  // the file, 0 on an error).
  std::size_t readAt(std::uint64_t offset, char* buf, std::size_t n) const;
  // One read of up to n bytes at offset: how many were read, 0 at the end of the file, -1 on
  // an error.
  std::int64_t readSomeAt(std::uint64_t offset, char* buf, std::size_t n) const;

 private:
  std::intptr_t handle_ = -1;  // a descriptor or a HANDLE, by platform
  std::uint64_t size_ = 0;
};

}  // namespace ostrevo::fs
