// What both floors do alike: the walk (twice, as the search does: each directory's names in
// byte-wise order, links not followed), the extension test, and reading the first 2 MiB of a
// plain-text file. Nothing is decoded or searched.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace floor_walk {

constexpr std::size_t kReadLimit = 2 * 1024 * 1024;

constexpr std::array<std::string_view, 25> kTextExtensions = {
    ".txt",  ".md", ".log", ".csv",  ".json", ".html", ".htm",  ".xml", ".ini",
    ".conf", ".py", ".js",  ".css",  ".sql",  ".yml",  ".yaml", ".bat", ".sh",
    ".vbs",  ".ts", ".tsx", ".java", ".c",    ".cpp",  ".h"};

// The name's extension from its last '.', ASCII letters lower-cased; empty when there is none
// or it is longer than any the search knows.
inline std::string lowerExtension(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || name.size() - dot > 8) return {};
  std::string ext(name.substr(dot));
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext;
}

inline bool isTextExtension(std::string_view ext) {
  return std::find(kTextExtensions.begin(), kTextExtensions.end(), ext) != kTextExtensions.end();
}

struct Entry {
  std::string name;
  bool isDir;
};

// The entries of dir, sorted by name; the directory is closed before the caller descends.
inline std::vector<Entry> list(const std::string& dir) {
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

// Calls visit(path, kind) for every file below dir whose kind, classify(name), is not the
// kind's zero value (false, or an enumeration's first member).
template <class Classify, class Visit>
void walk(const std::string& dir, const Classify& classify, Visit& visit) {
  for (const Entry& e : list(dir)) {
    std::string path = dir;
    if (path.empty() || path.back() != '/') path += '/';
    path += e.name;
    if (e.isDir) {
      walk(path, classify, visit);
    } else if (const auto kind = classify(e.name); kind != decltype(kind){}) {
      visit(path, kind);
    }
  }
}

// Reads the first kReadLimit bytes of the file at path into buffer; how many were read.
inline std::size_t readPrefix(const std::string& path, char* buffer) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  std::size_t got = 0;
  while (got < kReadLimit) {
    const ssize_t n = ::read(fd, buffer + got, kReadLimit - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  close(fd);
  return got;
}

}  // namespace floor_walk
