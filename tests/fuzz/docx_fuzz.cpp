// libFuzzer target: any bytes as a .docx file; readDocx must return, whatever they are.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "search/docx.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ostrevo::zip::MemorySource source(
      std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string text = ostrevo::readDocx(source);
  // Text comes only from the main part, whose parsed data is capped.
  if (text.size() > 32u * 1024 * 1024) __builtin_trap();
  return 0;
}
