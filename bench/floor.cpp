// The benchmark's floor: the least work any search of a tree must do. It walks the tree twice
// as the search does (each directory's names in byte-wise order, links not followed), the
// first time only counting the files that qualify by extension, the second time reading the
// first 2 MiB of each of them into one reused buffer. Nothing is decoded or searched.
//
// Usage: floor ROOT. Prints the number of qualifying files and the bytes read.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "floor_walk.h"

using namespace floor_walk;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s ROOT\n", argv[0]);
    return 2;
  }
  const std::string root = argv[1];

  // The plain-text files and the Word documents.
  auto qualifies = [](std::string_view name) {
    const std::string ext = lowerExtension(name);
    return ext == ".docx" || isTextExtension(ext);
  };

  std::int64_t total = 0;
  auto count = [&](const std::string&, bool) { ++total; };
  walk(root, qualifies, count);

  const auto buffer = std::make_unique<char[]>(kReadLimit);
  std::int64_t files = 0;
  std::int64_t bytes = 0;
  auto read = [&](const std::string& path, bool) {
    ++files;
    bytes += static_cast<std::int64_t>(readPrefix(path, buffer.get()));
  };
  walk(root, qualifies, read);

  std::printf("%lld files counted, %lld read, %lld bytes\n", static_cast<long long>(total),
              static_cast<long long>(files), static_cast<long long>(bytes));
  return 0;
}
