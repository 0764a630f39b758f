// A small ZIP archive writer for tests: stored and deflated entries, data descriptors, ZIP64
// records, an archive comment, and knobs to damage or falsify any of it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrevo::test {

// Raw Deflate (no zlib header) of data. Without finish the stream is flushed to a byte
// boundary but left open: no final block, as if cut off there.
std::string deflateRaw(std::string_view data, bool finish = true, int level = 6);

std::uint32_t crc32Of(std::string_view data);

struct ZipEntrySpec {
  std::string name;
  std::string data;
  // 0 stores, 8 deflates; any other method stores the bytes under that method number.
  std::uint16_t method = 8;
  // Flag bit 3: zeros for CRC and sizes in the local header, a descriptor after the data.
  bool dataDescriptor = false;
  std::uint16_t extraFlags = 0;  // ORed into both headers' flags (1: encrypted)

  // Written instead of the compressed data; CRC and sizes still describe data.
  std::optional<std::string> compressed;
  // Falsified values, written where the field lives (both headers unless named local).
  std::optional<std::uint32_t> crc;
  std::optional<std::uint64_t> compressedSize;    // central directory only
  std::optional<std::uint64_t> uncompressedSize;  // central directory only
  std::optional<std::uint64_t> localHeaderOffset;
  std::optional<std::string> localName;
  std::optional<std::uint16_t> localMethod;
  std::optional<std::uint32_t> localCrc;
  std::optional<std::uint32_t> localSignature;

  // With ZipOptions::zip64, which central values move to the ZIP64 field, their 32-bit
  // fields holding the marker: 1 uncompressed size, 2 compressed size, 4 header offset.
  unsigned zip64Fields = 7;
  bool zip64FieldShort = false;  // the ZIP64 field lacks its last value
  std::string extraBefore;       // central extra fields written before the ZIP64 one
};

struct ZipOptions {
  // ZIP64 extra fields in every header and ZIP64 end records, whatever the sizes.
  bool zip64 = false;
  std::string comment;
  std::string prefix;  // bytes before the first entry (offsets count them)
  std::string suffix;  // bytes after the end record
  // Falsified end-record values (the ZIP64 record's when zip64 is set).
  std::optional<std::uint64_t> entryCount;
  std::optional<std::uint64_t> directorySize;
  std::optional<std::uint64_t> directoryOffset;
  std::optional<std::uint64_t> zip64RecordOffset;  // in the locator
};

// Where the parts of a written archive are.
struct ZipLayout {
  std::vector<std::uint64_t> localHeaders;
  std::vector<std::uint64_t> dataOffsets;  // compressed data of each entry
  std::uint64_t directoryOffset = 0;
  std::uint64_t endOffset = 0;  // the end record (after the ZIP64 ones)
};

std::string makeZip(const std::vector<ZipEntrySpec>& entries, const ZipOptions& options = {},
                    ZipLayout* layout = nullptr);

}  // namespace ostrevo::test
