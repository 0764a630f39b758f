#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "zip/crc32.h"
#include "zip/internal/zip_format.h"
#include "zip/zip_reader.h"

namespace ostrevo::zip {
namespace {

// Compressed data is read this much at a time, and data handed out in pieces of at most
// kOutputChunk; a small entry gets buffers no larger than it needs.
constexpr std::size_t kInputChunk = std::size_t{64} * 1024;
constexpr std::size_t kOutputChunk = std::size_t{128} * 1024;

// A raw Deflate inflater, ended on every way out.
class Inflater {
 public:
  Inflater() = default;
  ~Inflater() {
    if (live_) inflateEnd(&stream_);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  bool init() {
    live_ = inflateInit2(&stream_, -MAX_WBITS) == Z_OK;
    return live_;
  }
  z_stream& stream() { return stream_; }

 private:
  z_stream stream_{};
  bool live_ = false;
};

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

std::unique_ptr<char[]> buffer(std::uint64_t wanted, std::size_t cap, std::size_t& size) {
  size = static_cast<std::size_t>(std::clamp<std::uint64_t>(wanted, 1, cap));
  return std::unique_ptr<char[]>(new char[size]);
}

}  // namespace

struct EntryReader::State {
  const Source* source = nullptr;
  bool deflate = false;
  std::uint64_t next = 0;  // source offset of the next compressed byte to read
  std::uint64_t compressedLeft = 0;
  std::uint64_t declared = 0;  // the uncompressed size the central directory gives
  std::uint64_t maxBytes = 0;
  std::uint64_t handedOut = 0;
  std::uint32_t expectedCrc = 0;
  std::uint32_t crc = 0;
  std::unique_ptr<char[]> in;
  std::unique_ptr<char[]> out;
  std::size_t inSize = 0;
  std::size_t outSize = 0;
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
    crc = crc32Update(crc, out.get(), n);
    handedOut += n;
    piece = std::string_view(out.get(), n);
    return Status::kData;
  }

  Status readStored(std::string_view& piece) {
    const std::uint64_t end = std::min(maxBytes, declared);
    if (handedOut == end) return settle(limited() ? Status::kLimit : verdict());
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(outSize, end - handedOut));
    if (source->readAt(next, out.get(), n) != n) return settle(Status::kError);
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
            static_cast<std::size_t>(std::min<std::uint64_t>(inSize, compressedLeft));
        if (source->readAt(next, in.get(), n) != n) return settle(Status::kError);
        next += n;
        compressedLeft -= n;
        z.next_in = reinterpret_cast<Bytef*>(in.get());
        z.avail_in = static_cast<uInt>(n);
      }
      std::uint64_t room = (limited() ? maxBytes : declared) - handedOut;
      // Room for one byte more than the declared size shows a stream that runs on past it.
      if (!limited() && room < outSize) ++room;
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(outSize, room));
      z.next_out = reinterpret_cast<Bytef*>(out.get());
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
};

EntryReader::EntryReader() = default;
EntryReader::~EntryReader() = default;

bool EntryReader::open(const Archive& archive, const Entry& entry, std::uint64_t maxBytes) {
  state_.reset();
  if (archive.source() == nullptr || (entry.flags & kFlagEncrypted) != 0) return false;
  const Source& source = *archive.source();
  if (entry.method != kMethodStored && entry.method != kMethodDeflate) return false;
  if (entry.method == kMethodStored && entry.compressedSize != entry.uncompressedSize) {
    return false;
  }

  char h[kLocalHeaderSize];
  if (!fits(entry.localHeaderOffset, sizeof h, source.size()) ||
      source.readAt(entry.localHeaderOffset, h, sizeof h) != sizeof h ||
      load32(h) != kLocalHeaderSignature) {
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
  if (nameSize != entry.name.size() || !fits(nameOffset, nameSize + extraSize, source.size()) ||
      !localNameIs(source, nameOffset, entry.name)) {
    return false;
  }
  const std::uint64_t dataOffset = nameOffset + nameSize + extraSize;
  if (!fits(dataOffset, entry.compressedSize, source.size())) return false;

  auto s = std::make_unique<State>();
  s->source = &source;
  s->deflate = entry.method == kMethodDeflate;
  s->next = dataOffset;
  s->compressedLeft = entry.compressedSize;
  s->declared = entry.uncompressedSize;
  s->maxBytes = maxBytes;
  s->expectedCrc = entry.crc32;
  const std::uint64_t end = std::min(maxBytes, entry.uncompressedSize);
  if (s->deflate) {
    s->in = buffer(entry.compressedSize, kInputChunk, s->inSize);
    s->out = buffer(end < kOutputChunk ? end + 1 : end, kOutputChunk, s->outSize);
    if (!s->inflater.init()) return false;
  } else {
    s->out = buffer(end, kOutputChunk, s->outSize);
  }
  state_ = std::move(s);
  return true;
}

EntryReader::Status EntryReader::read(std::string_view& piece) {
  if (!state_) return Status::kError;
  State& s = *state_;
  if (s.final) return *s.final;
  return s.deflate ? s.readDeflate(piece) : s.readStored(piece);
}

}  // namespace ostrevo::zip
