/*
 * Builds ZIP archives in memory, byte by byte, so that tests can get well-formed or deliberately
 * falsified ones. Each entry is compressed or copied, then appended to the output as local header,
 * data and optional descriptor, while its central directory record grows in a separate string.
 * That string is appended once all entries are written, followed by the end records, whose offsets
 * come from the output's length at that moment. Override values replace computed ones only as they
 * are written, so the reported layout keeps the real positions.
 */
#include "zip_test_util.h"

#include <zlib.h>

#include <stdexcept>

namespace ostrevo::test {
namespace {

constexpr std::uint32_t kMarker32 = 0xFFFFFFFF;

// Low byte first, as ZIP requires: 0x1234 becomes 34 12. Bits above 16 are dropped silently, and
// the wider writers build on this one.
void put16(std::string& out, std::uint64_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8 & 0xFF));
}

void put32(std::string& out, std::uint64_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16 & 0xFFFF);
}

void put64(std::string& out, std::uint64_t v) {
  put32(out, v & 0xFFFFFFFF);
  put32(out, v >> 32);
}

// 1 January 1980, midnight: a fixed stamp keeps archives byte-identical from run to run.
constexpr std::uint16_t kDosTime = 0;
// Packed as years since 1980, month and day from bit 9, bit 5 and bit 0: 0x21 is 0 << 9 | 1 << 5 |
// 1.
constexpr std::uint16_t kDosDate = 0x21;

}  // namespace

std::string deflateRaw(std::string_view data, bool finish, int level) {
  z_stream z{};
  // Negative window bits make zlib omit its header and trailer, which ZIP entries do not carry.
  if (deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  // A single deflate call must fit all output. The bound assumes a finished stream, so the extra
  // 64 bytes leave room for the flush marker.
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, finish ? Z_FINISH : Z_SYNC_FLUSH);
  out.resize(z.total_out);
  // Runs before the result check so that zlib's state is released even when the throw follows.
  deflateEnd(&z);
  if (rc != (finish ? Z_STREAM_END : Z_OK)) throw std::runtime_error("deflate");
  return out;
}

std::uint32_t crc32Of(std::string_view data) {
  return static_cast<std::uint32_t>(
      ::crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

std::string makeZip(const std::vector<ZipEntrySpec>& entries, const ZipOptions& options,
                    ZipLayout* layout) {
  ZipLayout where;
  std::string out = options.prefix;
  std::string directory;
  const std::uint16_t version = options.zip64 ? 45 : 20;

  for (const ZipEntrySpec& e : entries) {
    // Supplied bytes win over the method, so an entry can claim Deflate while holding arbitrary
    // data.
    const std::string stored = e.compressed    ? *e.compressed
                               : e.method == 8 ? deflateRaw(e.data)
                                               : e.data;
    const std::uint32_t crc = e.crc.value_or(crc32Of(e.data));
    const std::uint16_t flags = e.extraFlags | (e.dataDescriptor ? 8 : 0);
    // The output already starts with the prefix, so offsets count from the very first byte.
    const std::uint64_t offset = out.size();
    where.localHeaders.push_back(offset);

    // Local header: with a descriptor its CRC and sizes are left zero, as streaming writers do.
    const std::string localName = e.localName.value_or(e.name);
    std::string localExtra;
    if (options.zip64) {
      put16(localExtra, 1);
      put16(localExtra, 16);
      // The ZIP64 field puts the uncompressed size first, the reverse of the 32-bit fields below.
      put64(localExtra, e.dataDescriptor ? 0 : e.data.size());
      put64(localExtra, e.dataDescriptor ? 0 : stored.size());
    }
    put32(out, e.localSignature.value_or(0x04034b50));
    put16(out, version);
    put16(out, flags);
    put16(out, e.localMethod.value_or(e.method));
    put16(out, kDosTime);
    put16(out, kDosDate);
    // A descriptor takes precedence: the local CRC override has no effect when one is written.
    put32(out, e.dataDescriptor ? 0 : e.localCrc.value_or(crc));
    put32(out, options.zip64 ? kMarker32 : e.dataDescriptor ? 0 : stored.size());
    put32(out, options.zip64 ? kMarker32 : e.dataDescriptor ? 0 : e.data.size());
    put16(out, localName.size());
    put16(out, localExtra.size());
    out += localName;
    out += localExtra;
    where.dataOffsets.push_back(out.size());
    out += stored;
    if (e.dataDescriptor) {
      put32(out, 0x08074b50);
      put32(out, crc);
      if (options.zip64) {
        put64(out, stored.size());
        put64(out, e.data.size());
      } else {
        put32(out, stored.size());
        put32(out, e.data.size());
      }
    }

    const std::uint64_t compressedSize = e.compressedSize.value_or(stored.size());
    const std::uint64_t uncompressedSize = e.uncompressedSize.value_or(e.data.size());
    const std::uint64_t localOffset = e.localHeaderOffset.value_or(offset);
    // Each value the ZIP64 field carries leaves the marker in its 32-bit field.
    std::string extra = e.extraBefore;
    const unsigned wide = options.zip64 ? e.zip64Fields : 0;
    std::string values;
    if ((wide & 1) != 0) put64(values, uncompressedSize);
    if ((wide & 2) != 0) put64(values, compressedSize);
    if ((wide & 4) != 0) put64(values, localOffset);
    // Each value takes 8 bytes, so this cuts exactly one: with all three present, 24 bytes become
    // 16 and the header offset is lost. The length written below matches the shortened field.
    if (e.zip64FieldShort) values.resize(values.size() - 8);
    if (wide != 0) {
      put16(extra, 1);
      put16(extra, values.size());
      extra += values;
    }
    put32(directory, 0x02014b50);
    put16(directory, 0x0300 | version);  // made by: Unix
    put16(directory, version);
    put16(directory, flags);
    put16(directory, e.method);
    put16(directory, kDosTime);
    put16(directory, kDosDate);
    put32(directory, crc);
    put32(directory, (wide & 2) != 0 ? kMarker32 : compressedSize);
    put32(directory, (wide & 1) != 0 ? kMarker32 : uncompressedSize);
    put16(directory, e.name.size());
    put16(directory, extra.size());
    put16(directory, 0);  // comment
    put16(directory, 0);  // disk
    put16(directory, 0);  // internal attributes
    // The Unix mode sits in the upper 16 bits: a regular file with permissions 644.
    put32(directory, 0100644u << 16);
    put32(directory, (wide & 4) != 0 ? kMarker32 : localOffset);
    directory += e.name;
    directory += extra;
  }

  where.directoryOffset = out.size();
  out += directory;
  const std::uint64_t count = options.entryCount.value_or(entries.size());
  const std::uint64_t size = options.directorySize.value_or(directory.size());
  const std::uint64_t directoryOffset = options.directoryOffset.value_or(where.directoryOffset);
  if (options.zip64) {
    const std::uint64_t recordOffset = out.size();
    put32(out, 0x06064b50);
    // Counts the record's bytes after this field: 2 + 2 + 4 + 4 + 4 * 8 = 44.
    put64(out, 44);
    put16(out, 0x0300 | version);
    put16(out, version);
    put32(out, 0);
    put32(out, 0);
    put64(out, count);
    put64(out, count);
    put64(out, size);
    put64(out, directoryOffset);
    put32(out, 0x07064b50);
    put32(out, 0);
    put64(out, options.zip64RecordOffset.value_or(recordOffset));
    put32(out, 1);
  }
  where.endOffset = out.size();
  // The comment length field has 16 bits. Throwing here leaves the caller's layout untouched, as
  // it is assigned only at the end.
  if (options.comment.size() > 0xFFFF) throw std::invalid_argument("comment too long");
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  // Without ZIP64 the count is cut to 16 bits, so 65536 would be written as 0.
  put16(out, options.zip64 ? 0xFFFF : count);
  put16(out, options.zip64 ? 0xFFFF : count);
  put32(out, options.zip64 ? kMarker32 : size);
  put32(out, options.zip64 ? kMarker32 : directoryOffset);
  put16(out, options.comment.size());
  out += options.comment;
  out += options.suffix;
  if (layout != nullptr) *layout = where;
  return out;
}

}  // namespace ostrevo::test
