// libFuzzer target: any bytes as a .docx file; readDocx must return, whatever they are, with
// the text the plain definition gives (tests/docx_reference.h: the main part read whole by
// xml::Reader), and a DocxReader that has read other documents before must give the same text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "../docx_reference.h"
#include "docx/docx.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ostrevo::zip::MemorySource source(
      std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string text = ostrevo::docx::readDocx(source);
  // Text comes only from the main part, whose parsed data is capped.
  if (text.size() > 32u * 1024 * 1024) __builtin_trap();
  // The Word path's own instantiation of the XML reader, fed as the data inflates, reads as the
  // Reader does, fed the whole part at once.
  if (text != ostrevo::test::referenceDocxText(source)) __builtin_trap();
  // The search reads document after document with one reader: nothing of the inputs before
  // may show in this one's text.
  static ostrevo::docx::DocxReader reader;
  if (reader.read(source) != text) __builtin_trap();
  return 0;
}
