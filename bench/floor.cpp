// The benchmark's floor: the least work any search of a tree must do. It walks the tree twice
// as the search does (each directory's names in byte-wise order, links not followed), the
// first time only counting the files that qualify by extension, the second time reading the
// first 2 MiB of each of them into one reused buffer. Nothing is decoded or searched.
//
// Usage: floor ROOT. Prints the number of qualifying files and the bytes read.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t kReadLimit = 2 * 1024 * 1024;

// The plain-text extensions and ".docx".
constexpr std::array<std::string_view, 26> kExtensions = {
    ".txt",  ".md", ".log", ".csv",  ".json", ".html", ".htm",  ".xml", ".ini",
    ".conf", ".py", ".js",  ".css",  ".sql",  ".yml",  ".yaml", ".bat", ".sh",
    ".vbs",  ".ts", ".tsx", ".java", ".c",    ".cpp",  ".h",    ".docx"};

bool qualifies(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || name.size() - dot > 8) return false;
  char lower[8];
  const std::size_t n = name.size() - dot;
  for (std::size_t i = 0; i < n; ++i) {
    const char c = name[dot + i];
    lower[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  const std::string_view ext(lower, n);
  return std::find(kExtensions.begin(), kExtensions.end(), ext) != kExtensions.end();
}

struct Entry {
  std::string name;
  bool isDir;
};

// The entries of dir, sorted by name; the directory is closed before the caller descends.
std::vector<Entry> list(const std::string& dir) {
  std::vector<Entry> entries;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return entries;
  while (const dirent* e = readdir(d)) {
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    bool isDir = e->d_type == DT_DIR;
    if (e->d_type == DT_UNKNOWN) {
      struct stat st;
      isDir = lstat((dir + "/" + e->d_name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    entries.push_back({std::string(name), isDir});
  }
  closedir(d);
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return entries;
}

template <class Visit>
void walk(const std::string& dir, Visit& visit) {
  for (const Entry& e : list(dir)) {
    std::string path = dir;
    if (path.empty() || path.back() != '/') path += '/';
    path += e.name;
    if (e.isDir) {
      walk(path, visit);
    } else if (qualifies(e.name)) {
      visit(path);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s ROOT\n", argv[0]);
    return 2;
  }
  const std::string root = argv[1];

  std::int64_t total = 0;
  auto count = [&](const std::string&) { ++total; };
  walk(root, count);

  const auto buffer = std::make_unique<char[]>(kReadLimit);
  std::int64_t files = 0;
  std::int64_t bytes = 0;
  auto read = [&](const std::string& path) {
    ++files;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    std::size_t got = 0;
    while (got < kReadLimit) {
      const ssize_t n = ::read(fd, buffer.get() + got, kReadLimit - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    close(fd);
    bytes += static_cast<std::int64_t>(got);
  };
  walk(root, read);

  std::printf("%lld files counted, %lld read, %lld bytes\n", static_cast<long long>(total),
              static_cast<long long>(files), static_cast<long long>(bytes));
  return 0;
}
