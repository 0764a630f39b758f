#include "zip/zip_reader.h"

namespace ostrevo::zip {

// Placeholder until the reader lands: no archive can be read yet.
struct EntryReader::State {};

bool Archive::open(const std::string&) { return false; }
bool Archive::findFirst(std::string_view, Entry&) const { return false; }
EntryReader::EntryReader() = default;
EntryReader::~EntryReader() = default;
bool EntryReader::open(const Archive&, const Entry&, std::uint64_t) { return false; }
EntryReader::Status EntryReader::read(std::string_view&) { return Status::kError; }

}  // namespace ostrevo::zip
