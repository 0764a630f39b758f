// libFuzzer target: any bytes as a ZIP archive. Finding and reading the main part, and the
// first few entries of any name, must return whatever the bytes are, and keep the reader's
// promises: no empty piece, no more than the limit, a sound end only at the declared size.
#include <cstddef>
#include <cstdint>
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

void readEntry(const Archive& archive, const Entry& entry) {
  EntryReader reader;
  if (!reader.open(archive, entry, kLimit)) return;
  std::uint64_t total = 0;
  std::string_view piece;
  EntryReader::Status status;
  while ((status = reader.read(piece)) == EntryReader::Status::kData) {
    check(!piece.empty());
    total += piece.size();
    check(total <= kLimit);
  }
  check(status != EntryReader::Status::kEnd || total == entry.uncompressedSize);
  check(status != EntryReader::Status::kLimit || total == kLimit);
  check(reader.read(piece) == status);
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
