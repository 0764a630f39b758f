#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>

#include "zip/internal/crc32.h"
#include "zip/internal/zip_format.h"
#include "zip/zip_reader.h"

namespace ostrevo::zip {

// The format's constants and field readers.
using namespace internal;

namespace {

// Compressed data is read this much at a time, and data handed out in pieces of at most
// kOutputChunk; a small entry uses no more of the buffers than it needs.
constexpr std::size_t kInputChunk = std::size_t{64} * 1024;
constexpr std::size_t kOutputChunk = std::size_t{128} * 1024;

// A raw Deflate inflater, ended on every way out. Its state and window are allocated once
// and reset for each entry.
class Inflater {
 public:
  Inflater() = default;
  ~Inflater() {
    if (live_) inflateEnd(&stream_);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // Ready for a new stream, whatever the last one left behind.
  bool start() {
    if (live_) return inflateReset(&stream_) == Z_OK;
    live_ = inflateInit2(&stream_, -MAX_WBITS) == Z_OK;
    return live_;
  }
  z_stream& stream() { return stream_; }

 private:
  z_stream stream_{};
  bool live_ = false;
};

// A buffer kept from entry to entry: it grows to what an entry asks for and never shrinks.
class Buffer {
 public:
  // Room for wanted bytes, at least 1 and at most cap; size() says how many this entry uses.
  // False when there is no memory for them (the buffer then has none).
  bool prepare(std::uint64_t wanted, std::size_t cap) {
    size_ = static_cast<std::size_t>(std::clamp<std::uint64_t>(wanted, 1, cap));
    if (capacity_ < size_) {
      bytes_.reset();  // the old bytes go before the new ones come
      capacity_ = 0;
      bytes_.reset(new (std::nothrow) char[size_]);
      if (!bytes_) return false;
      capacity_ = size_;
    }
    return true;
  }
  char* data() { return bytes_.get(); }
  std::size_t size() const { return size_; }

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
};

// The most that Deflate makes of one byte: a length of 258 bytes costs two bits at the least
// (a one-bit code for it and one for its distance), so 129 bytes a bit.
constexpr std::uint64_t kMostInflatedPerByte = 1032;

// The most data that compressed bytes of Deflate can inflate to.
std::uint64_t mostInflated(std::uint64_t compressed) {
  return compressed > UINT64_MAX / kMostInflatedPerByte ? UINT64_MAX
                                                        : compressed * kMostInflatedPerByte;
}

// The local header is read together with this much after it, which holds the name but for
// names longer than any a Word document uses.
constexpr std::size_t kHeaderRead = 512;

// Whether the name in the local header at offset is exactly name, read in small pieces.
bool localNameIs(const Source& source, std::uint64_t offset, std::string_view name) {
  char buf[256];
  for (std::size_t done = 0; done < name.size();) {
    const std::size_t n = std::min(sizeof buf, name.size() - done);
    if (source.readAt(offset + done, buf, n) != n || std::memcmp(buf, name.data() + done, n) != 0) {
      return false;
    }
    done += n;
  }
  return true;
}

}  // namespace

// Kept from entry to entry, so that reading one document after another allocates and sets up
// the buffers and the inflater once.
struct EntryReader::State {
  const Source* source = nullptr;
  bool deflate = false;
  std::uint64_t next = 0;  // source offset of the next compressed byte to read
  std::uint64_t compressedLeft = 0;
  std::uint64_t declared = 0;  // the uncompressed size the central directory gives
  std::uint64_t maxBytes = 0;
  std::uint64_t most = 0;  // what mostBytes() says
  std::uint64_t handedOut = 0;
  std::uint32_t expectedCrc = 0;
  std::uint32_t crc = 0;
  Buffer in;
  Buffer out;
  Inflater inflater;
  bool streamEnded = false;
  std::optional<Status> final;  // once set, every call returns it

  // The limit cuts the data only when the entry holds more than it.
  bool limited() const { return maxBytes < declared; }

  Status settle(Status s) {
    final = s;
    return s;
  }

  // The verdict once every byte up to the declared size has been handed out.
  Status verdict() const {
    return handedOut == declared && crc == expectedCrc ? Status::kEnd : Status::kError;
  }

  Status hand(std::size_t n, std::string_view& piece) {
    crc = internal::crc32Update(crc, out.data(), n);
    handedOut += n;
    piece = std::string_view(out.data(), n);
    return Status::kData;
  }

  Status readStored(std::string_view& piece) {
    const std::uint64_t end = std::min(maxBytes, declared);
    if (handedOut == end) return settle(limited() ? Status::kLimit : verdict());
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), end - handedOut));
    if (source->readAt(next, out.data(), n) != n) return settle(Status::kError);
    next += n;
    return hand(n, piece);
  }

  Status readDeflate(std::string_view& piece) {
    z_stream& z = inflater.stream();
    for (;;) {
      if (limited() && handedOut == maxBytes) return settle(Status::kLimit);
      if (streamEnded) return settle(verdict());
      if (z.avail_in == 0 && compressedLeft > 0) {
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(in.size(), compressedLeft));
        if (source->readAt(next, in.data(), n) != n) return settle(Status::kError);
        next += n;
        compressedLeft -= n;
        z.next_in = reinterpret_cast<Bytef*>(in.data());
        z.avail_in = static_cast<uInt>(n);
      }
      std::uint64_t room = (limited() ? maxBytes : declared) - handedOut;
      // Room for one byte more than the declared size shows a stream that runs on past it.
      if (!limited() && room < out.size()) ++room;
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), room));
      z.next_out = reinterpret_cast<Bytef*>(out.data());
      z.avail_out = static_cast<uInt>(want);
      const int rc = inflate(&z, Z_NO_FLUSH);
      std::size_t got = want - z.avail_out;
      if (rc == Z_STREAM_END) streamEnded = true;
      // Anything else but progress is damage or a stream cut short (no input left for it).
      bool damaged = rc != Z_OK && rc != Z_STREAM_END;
      if (!limited() && handedOut + got > declared) {
        got = static_cast<std::size_t>(declared - handedOut);
        damaged = true;
      }
      if (damaged) final = Status::kError;  // after the data inflated before the damage
      if (got > 0) return hand(got, piece);
      if (damaged) return Status::kError;
    }
  }

  // Sets up the reading of entry's data at dataOffset of source; false when there is no memory
  // for the buffers or the inflater.
  bool start(const Source& src, const Entry& entry, std::uint64_t dataOffset, std::uint64_t limit) {
    source = &src;
    deflate = entry.method == kMethodDeflate;
    next = dataOffset;
    compressedLeft = entry.compressedSize;
    declared = entry.uncompressedSize;
    maxBytes = limit;
    handedOut = 0;
    expectedCrc = entry.crc32;
    crc = 0;
    streamEnded = false;
    const std::uint64_t end = std::min(limit, entry.uncompressedSize);
    if (!deflate) {
      if (!out.prepare(end, kOutputChunk)) return false;
      // Its compressed size is the declared one, which fits in the source.
      most = end;
      return true;
    }
    if (!in.prepare(entry.compressedSize, kInputChunk) ||
        !out.prepare(end < kOutputChunk ? end + 1 : end, kOutputChunk) || !inflater.start()) {
      return false;
    }
    most = std::min(end, mostInflated(entry.compressedSize));
    // Input the last entry left unread must not be taken for this one's.
    z_stream& z = inflater.stream();
    z.next_in = nullptr;
    z.avail_in = 0;
    return true;
  }
};

EntryReader::EntryReader() = default;
EntryReader::~EntryReader() = default;

bool EntryReader::open(const Archive& archive, const Entry& entry, std::uint64_t maxBytes) {
  if (!state_) state_ = std::make_unique<State>();
  // Until this entry is open, reading it fails.
  state_->final = Status::kError;
  state_->most = 0;
  if (archive.source() == nullptr || (entry.flags & kFlagEncrypted) != 0) return false;
  const Source& source = *archive.source();
  if (entry.method != kMethodStored && entry.method != kMethodDeflate) return false;
  if (entry.method == kMethodStored && entry.compressedSize != entry.uncompressedSize) {
    return false;
  }

  char h[kHeaderRead];
  if (!fits(entry.localHeaderOffset, kLocalHeaderSize, source.size())) return false;
  const std::size_t got = static_cast<std::size_t>(
      std::min<std::uint64_t>(sizeof h, source.size() - entry.localHeaderOffset));
  if (source.readAt(entry.localHeaderOffset, h, got) != got || load32(h) != kLocalHeaderSignature) {
    return false;
  }
  const std::uint16_t flags = load16(h + 6);
  if ((flags & kFlagEncrypted) != 0 || load16(h + 8) != entry.method) return false;
  // Without a data descriptor the local header carries the real CRC and sizes; a size may
  // instead hold the ZIP64 marker, the central directory's value standing for it.
  if (((flags | entry.flags) & kFlagDataDescriptor) == 0) {
    const std::uint32_t compressed = load32(h + 18);
    const std::uint32_t uncompressed = load32(h + 22);
    if (load32(h + 14) != entry.crc32 ||
        (compressed != kZip64Marker32 && compressed != entry.compressedSize) ||
        (uncompressed != kZip64Marker32 && uncompressed != entry.uncompressedSize)) {
      return false;
    }
  }
  const std::uint64_t nameOffset = entry.localHeaderOffset + kLocalHeaderSize;
  const std::size_t nameSize = load16(h + 26);
  const std::size_t extraSize = load16(h + 28);
  if (nameSize != entry.name.size() || !fits(nameOffset, nameSize + extraSize, source.size())) {
    return false;
  }
  const bool nameRead = kLocalHeaderSize + nameSize <= got;
  if (nameRead ? std::memcmp(h + kLocalHeaderSize, entry.name.data(), nameSize) != 0
               : !localNameIs(source, nameOffset, entry.name)) {
    return false;
  }
  const std::uint64_t dataOffset = nameOffset + nameSize + extraSize;
  if (!fits(dataOffset, entry.compressedSize, source.size())) return false;

  if (!state_->start(source, entry, dataOffset, maxBytes)) return false;
  state_->final.reset();
  return true;
}

std::uint64_t EntryReader::mostBytes() const { return state_ ? state_->most : 0; }

EntryReader::Status EntryReader::read(std::string_view& piece) {
  if (!state_) return Status::kError;
  State& s = *state_;
  if (s.final) return *s.final;
  return s.deflate ? s.readDeflate(piece) : s.readStored(piece);
}

}  // namespace ostrevo::zip
