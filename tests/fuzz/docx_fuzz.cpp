// libFuzzer target: any bytes as a .docx file; readDocx must return, whatever they are.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "search/docx.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = "/tmp/ostrevo-docx-fuzz-" + std::to_string(getpid()) + ".docx";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  const std::string text = ostrevo::readDocx(path);
  // Text comes only from the main part, whose parsed data is capped.
  if (text.size() > 32u * 1024 * 1024) __builtin_trap();
  return 0;
}
