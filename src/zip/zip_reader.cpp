#include "zip/zip_reader.h"

#include <algorithm>
#include <cstring>

#include "zip/internal/zip_format.h"

namespace ostrevo::zip {

// The format's constants and field readers.
using namespace internal;

namespace {

// Most archives end in an end record without a comment; this much of the tail finds it with
// one small read, and usually holds the central directory too (a Word document's is 1-2 KiB).
// Only when it does not is the whole 64 KiB a comment may span read.
constexpr std::size_t kSmallTail = 4096;
constexpr std::size_t kFullTail = kZip64LocatorSize + kEndSize + kMaxCommentSize;
constexpr std::size_t kDirectoryWindow = std::size_t{64} * 1024;

// Reads [begin, end) of a source front to back through one buffer that holds a window of it,
// so that a central directory of any size costs a bounded amount of memory. Bytes already
// read (the archive's tail) serve as the first window where they cover what is asked.
class RegionReader {
 public:
  RegionReader(const Source& source, std::uint64_t begin, std::uint64_t end, std::string_view known,
               std::uint64_t knownOffset)
      : source_(source),
        pos_(begin),
        end_(end),
        window_(known.data()),
        windowStart_(knownOffset),
        windowSize_(known.size()) {}

  // The next n bytes, valid until the next call; null when they run past the region or
  // cannot be read.
  const char* take(std::size_t n) {
    if (!fits(pos_, n, end_)) return nullptr;
    if (pos_ < windowStart_ || !fits(pos_ - windowStart_, n, windowSize_)) {
      const std::size_t want = static_cast<std::size_t>(
          std::max<std::uint64_t>(n, std::min<std::uint64_t>(kDirectoryWindow, end_ - pos_)));
      if (buf_.size() < want) buf_.resize(want);
      if (source_.readAt(pos_, buf_.data(), want) != want) return nullptr;
      window_ = buf_.data();
      windowStart_ = pos_;
      windowSize_ = want;
    }
    const char* p = window_ + (pos_ - windowStart_);
    pos_ += n;
    return p;
  }

  bool skip(std::uint64_t n) {
    if (!fits(pos_, n, end_)) return false;
    pos_ += n;
    return true;
  }

 private:
  const Source& source_;
  std::uint64_t pos_;
  std::uint64_t end_;
  std::string buf_;
  const char* window_;
  std::uint64_t windowStart_;
  std::uint64_t windowSize_;
};

// Where the central directory is, as the end records tell it.
struct Directory {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint64_t count = 0;
};

// Reads n bytes at offset from the tail buffer when it holds them, else from the source.
bool readBytes(const Source& source, std::string_view tail, std::uint64_t tailOffset,
               std::uint64_t offset, std::size_t n, char* out) {
  if (offset >= tailOffset && fits(offset - tailOffset, n, tail.size())) {
    std::memcpy(out, tail.data() + (offset - tailOffset), n);
    return true;
  }
  return source.readAt(offset, out, n) == n;
}

// Reads the end record at pos (its 22 bytes at rec) and the ZIP64 end records it may have,
// and checks that what they say fits together and in the source.
bool readEnd(const Source& source, std::string_view tail, std::uint64_t tailOffset,
             std::uint64_t pos, const char* rec, Directory& dir) {
  std::uint64_t disk = load16(rec + 4);
  std::uint64_t directoryDisk = load16(rec + 6);
  std::uint64_t countOnDisk = load16(rec + 8);
  dir.count = load16(rec + 10);
  dir.size = load32(rec + 12);
  dir.offset = load32(rec + 16);
  std::uint64_t directoryLimit = pos;

  char locator[kZip64LocatorSize];
  if (pos >= kZip64LocatorSize &&
      readBytes(source, tail, tailOffset, pos - kZip64LocatorSize, sizeof locator, locator) &&
      load32(locator) == kZip64LocatorSignature) {
    const std::uint64_t recordOffset = load64(locator + 8);
    const std::uint64_t recordLimit = pos - kZip64LocatorSize;
    char record[kZip64EndSize];
    if (!fits(recordOffset, kZip64EndSize, recordLimit) ||
        !readBytes(source, tail, tailOffset, recordOffset, sizeof record, record) ||
        load32(record) != kZip64EndSignature) {
      return false;
    }
    // The size field counts the bytes after itself, the 44 fixed ones and any extension.
    const std::uint64_t recordSize = load64(record + 4);
    if (recordSize < kZip64EndSize - 12 || !fits(recordOffset + 12, recordSize, recordLimit)) {
      return false;
    }
    disk = load32(record + 16);
    directoryDisk = load32(record + 20);
    countOnDisk = load64(record + 24);
    dir.count = load64(record + 32);
    dir.size = load64(record + 40);
    dir.offset = load64(record + 48);
    directoryLimit = recordOffset;
  }

  // One volume only; and no directory claims more records than its bytes can hold.
  return disk == directoryDisk && countOnDisk == dir.count &&
         fits(dir.offset, dir.size, directoryLimit) && dir.count <= dir.size / kCentralHeaderSize;
}

// Looks for the end record in the tail of the source, which starts at tailOffset, from the back.
// The last one whose comment ends exactly at the end of the source wins; failing that (when
// anyFit), the last one whose comment at least fits, for files with bytes appended.
bool findEnd(const Source& source, std::string_view tail, std::uint64_t tailOffset, bool anyFit,
             Directory& dir) {
  if (tail.size() < kEndSize) return false;
  bool haveFit = false;
  Directory fit;
  for (std::size_t i = tail.size() - kEndSize + 1; i-- > 0;) {
    const char* rec = tail.data() + i;
    if (load32(rec) != kEndSignature) continue;
    const std::uint64_t pos = tailOffset + i;
    const std::uint64_t commentEnd = pos + kEndSize + load16(rec + 20);
    if (commentEnd > source.size() || (haveFit && commentEnd != source.size())) continue;
    Directory candidate;
    if (!readEnd(source, tail, tailOffset, pos, rec, candidate)) continue;
    if (commentEnd == source.size()) {
      dir = candidate;
      return true;
    }
    if (anyFit) {
      haveFit = true;
      fit = candidate;
    }
  }
  if (haveFit) dir = fit;
  return haveFit;
}

// Parses a central record's extra fields for the ZIP64 one and takes from it, in order, the
// values whose 32-bit fields hold the marker. False when that field is too short for them.
bool readZip64Extra(const char* extra, std::size_t size, bool uncompressedInExtra,
                    bool compressedInExtra, bool offsetInExtra, Entry& entry) {
  while (size >= 4) {
    const std::uint16_t id = load16(extra);
    const std::size_t fieldSize = load16(extra + 2);
    extra += 4;
    size -= 4;
    // Some writers pad the extra area with bytes that are no field; what follows is ignored.
    if (fieldSize > size) return true;
    if (id == kZip64ExtraId) {
      const char* p = extra;
      std::size_t left = fieldSize;
      auto next = [&](std::uint64_t& value) {
        if (left < 8) return false;
        value = load64(p);
        p += 8;
        left -= 8;
        return true;
      };
      return (!uncompressedInExtra || next(entry.uncompressedSize)) &&
             (!compressedInExtra || next(entry.compressedSize)) &&
             (!offsetInExtra || next(entry.localHeaderOffset));
    }
    extra += fieldSize;
    size -= fieldSize;
  }
  return true;
}

}  // namespace

bool Archive::open(const Source& source) {
  if (source_ != nullptr) return false;
  const std::uint64_t fileSize = source.size();
  std::string& tail = tail_;
  for (const std::size_t want : {kSmallTail, kFullTail}) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, want));
    const bool wholeTail = n == fileSize || want == kFullTail;
    if (want == kFullTail && n == tail.size()) break;  // the small read already saw it all
    tail.resize(n);
    const std::uint64_t tailOffset = fileSize - n;
    if (source.readAt(tailOffset, tail.data(), n) != n) return false;
    Directory dir;
    if (findEnd(source, tail, tailOffset, wholeTail, dir)) {
      source_ = &source;
      tailOffset_ = tailOffset;
      directoryOffset_ = dir.offset;
      directorySize_ = dir.size;
      entryCount_ = dir.count;
      return true;
    }
  }
  tail.clear();
  return false;
}

bool Archive::forEachEntry(const std::function<bool(const Entry&)>& visit) const {
  if (source_ == nullptr) return false;
  RegionReader directory(*source_, directoryOffset_, directoryOffset_ + directorySize_, tail_,
                         tailOffset_);
  Entry entry;
  for (std::uint64_t i = 0; i < entryCount_; ++i) {
    const char* h = directory.take(kCentralHeaderSize);
    if (h == nullptr || load32(h) != kCentralHeaderSignature) return false;
    entry.flags = load16(h + 8);
    entry.method = load16(h + 10);
    entry.crc32 = load32(h + 16);
    entry.compressedSize = load32(h + 20);
    entry.uncompressedSize = load32(h + 24);
    const std::size_t nameSize = load16(h + 28);
    const std::size_t extraSize = load16(h + 30);
    const std::size_t commentSize = load16(h + 32);
    entry.localHeaderOffset = load32(h + 42);

    const char* v = directory.take(nameSize + extraSize);
    if (v == nullptr) return false;
    entry.name.assign(v, nameSize);
    if (!readZip64Extra(v + nameSize, extraSize, entry.uncompressedSize == kZip64Marker32,
                        entry.compressedSize == kZip64Marker32,
                        entry.localHeaderOffset == kZip64Marker32, entry) ||
        !directory.skip(commentSize)) {
      return false;
    }
    if (!visit(entry)) return true;
  }
  return true;
}

bool Archive::findFirst(std::string_view name, Entry& entry) const {
  bool found = false;
  const bool sound = forEachEntry([&](const Entry& e) {
    if (e.name != name) return true;
    entry = e;
    found = true;
    return false;
  });
  return sound && found;
}

}  // namespace ostrevo::zip
