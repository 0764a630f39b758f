// Reading one entry of a ZIP archive.
//
// Archive reads the central directory (ZIP64 included) and finds entries by exact name;
// EntryReader streams a stored or Deflate entry's data in pieces and checks its CRC-32 when
// the data ends. Both read through a Source (a file, or bytes in memory). Nothing here trusts a
// size or offset that the archive declares: each is checked against the source's real size
// before it is used, so a truncated, looping or lying archive ends in "cannot be read", never
// in a crash, a hang or a huge allocation. Where memory runs out, Archive's calls and
// EntryReader::open may throw std::bad_alloc; the EntryReader then opens its next entry as a
// new one would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "zip/source.h"

namespace ostrevo::zip {

// One central-directory record, sizes and offsets already widened by any ZIP64 field.
struct Entry {
  std::string name;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t crc32 = 0;
  std::uint64_t compressedSize = 0;
  std::uint64_t uncompressedSize = 0;
  std::uint64_t localHeaderOffset = 0;
};

class Archive {
 public:
  // Reads the end of source's central directory. False when it is not a ZIP archive that can
  // be read (or this archive is already open). The source must outlive the archive.
  bool open(const Source& source);

  // The first entry, in central-directory order, whose name is exactly name. False when there
  // is none or the central directory is damaged before one is found.
  bool findFirst(std::string_view name, Entry& entry) const;

  // Calls visit with each entry in central-directory order until it returns false. False when
  // the central directory is damaged (the entries before the damage have been visited).
  bool forEachEntry(const std::function<bool(const Entry&)>& visit) const;

  // What the archive reads; null until it is open.
  const Source* source() const { return source_; }

 private:
  const Source* source_ = nullptr;
  // The end of the source, read to find the end record; it often holds the whole directory.
  std::string tail_;
  std::uint64_t tailOffset_ = 0;
  std::uint64_t directoryOffset_ = 0;
  std::uint64_t directorySize_ = 0;
  std::uint64_t entryCount_ = 0;
};

// Streams one entry's data. One reader may open entry after entry, of any archives: its
// buffers and inflater are kept from one to the next, and nothing else is. Closes what it
// holds (the inflater) when it goes; an archive must outlive the reading of its entry.
class EntryReader {
 public:
  EntryReader();
  ~EntryReader();
  EntryReader(const EntryReader&) = delete;
  EntryReader& operator=(const EntryReader&) = delete;

  // Opens entry of archive, to hand out at most maxBytes of its data. False when it cannot be
  // opened: a method other than stored (0) or Deflate (8), an encrypted entry, a local header
  // that does not agree with the central directory or does not fit in the source, or no
  // memory for the buffers or the inflater. Whatever came of the entry opened before, this
  // one is read as if by a new reader; when it cannot be opened, read() gives kError.
  bool open(const Archive& archive, const Entry& entry, std::uint64_t maxBytes);

  enum class Status {
    kData,   // piece holds the next data (never empty)
    kEnd,    // the data ended and is sound (its size and CRC-32 agree)
    kLimit,  // maxBytes were handed out; the rest is not read or checked
    kError,  // damaged compressed data, a CRC-32 or size mismatch, or a read error
  };
  // The next piece of data, valid until the next call. Once kEnd, kLimit or kError has been
  // returned, every later call returns it again. Data handed out before an error stays valid
  // data; the error is reported by the call after the last piece.
  Status read(std::string_view& piece);

  // The most data read() can hand out for the entry opened: no more than maxBytes and the size
  // the archive declares, and no more than its compressed data can inflate to, whatever the
  // archive declares (Deflate makes at most 1,032 bytes of each byte). Room made for this much
  // up front is never more than the data can fill. 0 when no entry is open.
  std::uint64_t mostBytes() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace ostrevo::zip
