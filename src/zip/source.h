// What a ZIP archive is read from: a size and bytes at any offset.
//
// The archive reader asks for nothing else, so an archive on disk and one in memory are read
// by the same code. A source is only read, never changed, and must outlive every Archive and
// EntryReader that reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fs/file.h"

namespace ostrevo::zip {

class Source {
 public:
  virtual ~Source() = default;
  // The number of bytes; fixed for the source's life.
  virtual std::uint64_t size() const = 0;
  // Reads up to n bytes at offset into buf; returns how many were read: fewer only at the end
  // of the source, 0 on an error.
  virtual std::size_t readAt(std::uint64_t offset, char* buf, std::size_t n) const = 0;
};

// A regular file, opened by path and closed when the source goes.
class FileSource final : public Source {
 public:
  // False when path is no regular file that can be opened for reading.
  bool open(const std::string& path) { return file_.open(path); }
  // Opens an entry the walk gave, as RandomAccessFile::open does.
  fs::OpenResult open(const fs::WalkEntry& entry) { return file_.open(entry); }
  std::uint64_t size() const override { return file_.isOpen() ? file_.size() : 0; }
  std::size_t readAt(std::uint64_t offset, char* buf, std::size_t n) const override {
    return file_.isOpen() ? file_.readAt(offset, buf, n) : 0;
  }
  // The file itself, for reading it otherwise than as an archive.
  const fs::RandomAccessFile& file() const { return file_; }

 private:
  fs::RandomAccessFile file_;
};

// Bytes in memory, not copied: they must outlive the source.
class MemorySource final : public Source {
 public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
  std::uint64_t size() const override { return bytes_.size(); }
  std::size_t readAt(std::uint64_t offset, char* buf, std::size_t n) const override;

 private:
  std::string_view bytes_;
};

}  // namespace ostrevo::zip
