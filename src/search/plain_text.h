// Plain text, read and matched in one pass.
//
// The text of a plain-text file is its first kMaxPlainTextBytes bytes, taken as they are. They
// are read in pieces, and after each piece the matcher looks at the text so far while the new
// piece is still in the processor's cache; the caller starts the matcher before and finishes
// it on the text returned. A file that cannot be read gives empty text.
#pragma once

#include <cstddef>
#include <string_view>

#include "fs/file.h"
#include "match/matcher.h"

namespace ostrevo {

inline constexpr std::size_t kMaxPlainTextBytes = std::size_t{2} * 1024 * 1024;
inline constexpr std::size_t kPlainTextPieceBytes = std::size_t{256} * 1024;

// Reads file (an open fs::RandomAccessFile, or anything with its readSomeAt) through reader,
// whose buffer holds the text returned until its next use. pieceBytes is for the tests, which
// cut the text everywhere.
template <class File>
std::string_view readPlainText(const File& file, fs::PrefixReader& reader, match::Matcher& matcher,
                               std::size_t pieceBytes = kPlainTextPieceBytes) {
  reader.start(kMaxPlainTextBytes, pieceBytes);
  while (reader.readPiece(file)) matcher.grow(reader.text());
  return reader.text();
}

}  // namespace ostrevo
