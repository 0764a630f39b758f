// libFuzzer target: any bytes as a ZIP archive. Finding and reading the main part, and the
// first few entries of any name, must return whatever the bytes are, and keep the reader's
// promises: no empty piece, no more than the limit, a sound end only at the declared size.
// A reader kept from input to input must hand out the same data with the same verdict.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "zip/zip_reader.h"

namespace {

using ostrevo::zip::Archive;
using ostrevo::zip::Entry;
using ostrevo::zip::EntryReader;
using ostrevo::zip::MemorySource;

constexpr std::uint64_t kLimit = 1 << 20;

void check(bool promise) {
  if (!promise) __builtin_trap();
}

// Reads the entry to its end with reader; the data handed out is appended to data.
EntryReader::Status readAll(EntryReader& reader, const Entry& entry, std::string& data) {
  std::string_view piece;
  EntryReader::Status status;
  while ((status = reader.read(piece)) == EntryReader::Status::kData) {
    check(!piece.empty());
    data.append(piece);
    check(data.size() <= kLimit);
  }
  check(status != EntryReader::Status::kEnd || data.size() == entry.uncompressedSize);
  check(status != EntryReader::Status::kLimit || data.size() == kLimit);
  check(reader.read(piece) == status);
  return status;
}

// A reader that has read other entries before, as one does in a search pass.
EntryReader& usedReader() {
  static EntryReader reader;
  return reader;
}

void readEntry(const Archive& archive, const Entry& entry) {
  EntryReader reader;
  if (!reader.open(archive, entry, kLimit)) {
    check(!usedReader().open(archive, entry, kLimit));
    return;
  }
  std::string data;
  const EntryReader::Status status = readAll(reader, entry, data);
  check(usedReader().open(archive, entry, kLimit));
  std::string again;
  check(readAll(usedReader(), entry, again) == status);
  check(again == data);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const MemorySource source(std::string_view(reinterpret_cast<const char*>(data), size));
  Archive archive;
  if (!archive.open(source)) return 0;
  Entry main;
  if (archive.findFirst("word/document.xml", main)) readEntry(archive, main);
  int visited = 0;
  archive.forEachEntry([&](const Entry& entry) {
    readEntry(archive, entry);
    return ++visited < 4;
  });
  return 0;
}
