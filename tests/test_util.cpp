/*
 * Gives tests files to work on and input to read. A TempDir makes a folder with a random name,
 * hands out paths below it as UTF-8 strings, and removes the whole tree when it goes out of scope.
 * Those strings go back through utf8Path before they reach std::filesystem or a stream, so names
 * do not depend on the system's code page.
 */
#include "test_util.h"

#include "fs/file.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <fstream>
#include <random>

namespace ostrevo::test {

namespace stdfs = std::filesystem;

stdfs::path utf8Path(std::string_view s) {
  // A narrow string would be taken in the system's code page on Windows; names here are UTF-8.
  return stdfs::path(std::u8string(reinterpret_cast<const char8_t*>(s.data()), s.size()));
}

TempDir::TempDir() {
  std::random_device rd;
  for (;;) {
    stdfs::path p = stdfs::temp_directory_path() /
                    ("ostrevo-test-" + std::to_string(rd()) + std::to_string(rd()));
    // False means the name is already taken, so another is drawn; other failures throw, so the
    // loop cannot spin on them.
    if (stdfs::create_directory(p)) {
      const std::u8string u = p.u8string();
      path_.assign(u.begin(), u.end());
      return;
    }
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  // Tests may take rights away; give them back so everything can be removed.
  for (auto it = stdfs::recursive_directory_iterator(
           utf8Path(path_), stdfs::directory_options::skip_permission_denied, ec);
       !ec && it != stdfs::recursive_directory_iterator(); it.increment(ec)) {
    // Rights are added before increment opens the folder, so a closed folder can be entered next.
    // Links are left out because permissions follows them and would change a target that may lie
    // outside the tree.
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      stdfs::permissions(it->path(), stdfs::perms::owner_all, stdfs::perm_options::add, ec);
    }
  }
  // The iterator does not yield the folder it starts from, so that one needs its own call.
  stdfs::permissions(utf8Path(path_), stdfs::perms::owner_all, stdfs::perm_options::add, ec);
  stdfs::remove_all(utf8Path(path_), ec);
}

std::string TempDir::at(std::string_view rel) const { return path_ + "/" + std::string(rel); }

std::string TempDir::write(std::string_view rel, std::string_view content) const {
  std::string p = at(rel);
  stdfs::create_directories(utf8Path(p).parent_path());
  // Binary mode keeps "\n" from becoming "\r\n" on Windows. The stream closes on return, so the
  // caller finds the content flushed.
  std::ofstream f(utf8Path(p), std::ios::binary);
  f.write(content.data(), static_cast<std::streamsize>(content.size()));
  return p;
}

std::string TempDir::mkdir(std::string_view rel) const {
  std::string p = at(rel);
  stdfs::create_directories(utf8Path(p));
  return p;
}

bool makeLink(const std::string& target, const std::string& link, bool directory) {
#ifdef _WIN32
  constexpr DWORD kAllowUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
  const DWORD flags = (directory ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | kAllowUnprivileged;
  return CreateSymbolicLinkW(utf8Path(link).c_str(), utf8Path(target).make_preferred().c_str(),
                             flags) != 0 &&
         GetFileAttributesW(utf8Path(link).c_str()) != INVALID_FILE_ATTRIBUTES;
#else
  (void)directory;
  return symlink(target.c_str(), link.c_str()) == 0;
#endif
}

std::size_t StringSource::read(char* buf, std::size_t size) {
  // With 10 bytes, chunk_ 4 and a large buf, successive calls return 4, 4, 2 and then 0, which
  // marks the end.
  const std::size_t n = std::min({size, chunk_, data_.size() - pos_});
  data_.copy(buf, n, pos_);
  pos_ += n;
  return n;
}

std::string readFilePrefix(const std::string& path, std::size_t maxBytes) {
  fs::RandomAccessFile file;
  if (!file.open(path)) return {};
  fs::PrefixReader reader;
  reader.start(maxBytes, std::size_t{256} * 1024);
  while (reader.readPiece(file)) {
  }
  return std::string(reader.text());
}

}  // namespace ostrevo::test
