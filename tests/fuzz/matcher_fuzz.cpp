// libFuzzer target for the matcher.
//
// The first byte chooses the size of the pieces the text is read in, the second the most hits
// looked for, the two together the size of the pieces the lower-cased search works through;
// then come keywords, one a line, up to a NUL byte, and the text after it. The hits of the text
// read in pieces, the way the search reads a file, must be those of the whole text, and those must
// be what the plain reading finds, whatever the pieces of the lower-cased search.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "../matcher_check.h"
#include "match/matcher.h"
#include "text/case.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t pieceBytes = 1 + data[0];
  const std::size_t limit = data[1] >= 0xF0 ? 1000 : 1 + data[1] % 8;
  const std::size_t lowerPieceBytes = 1 + (data[0] ^ data[1]) % 32u;
  std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
  const std::size_t nul = rest.find('\0');
  if (nul == std::string_view::npos) return 0;
  std::string_view lines = rest.substr(0, nul);
  const std::string_view text = rest.substr(nul + 1);

  std::vector<std::string> keywords;
  while (!lines.empty()) {
    const std::size_t end = std::min(lines.find('\n'), lines.size());
    std::string k = ostrevo::text::toLower(lines.substr(0, end));
    if (!k.empty()) keywords.push_back(std::move(k));
    lines.remove_prefix(std::min(end + 1, lines.size()));
  }

  ostrevo::match::Matcher matcher(keywords);
  ostrevo::match::Matcher lowerPieces(keywords, lowerPieceBytes);
  const std::vector<std::size_t> want = ostrevo::test::referenceHits(text, keywords, limit);
  if (matcher.findHits(text, limit) != want) std::abort();
  if (ostrevo::test::streamedHits(matcher, text, limit, pieceBytes) != want) std::abort();
  if (lowerPieces.findHits(text, limit) != want) std::abort();
  if (ostrevo::test::streamedHits(lowerPieces, text, limit, pieceBytes) != want) std::abort();
  return 0;
}
