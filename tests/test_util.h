// Helpers for tests that need files: a temporary folder that removes itself.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "console/line_reader.h"

namespace ostrevo::test {

// A path from UTF-8 bytes, whatever the platform's narrow code page.
std::filesystem::path utf8Path(std::string_view s);

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // Path of rel inside the folder (with "/" as given).
  std::string at(std::string_view rel) const;
  // Writes a file (making its folders); returns its path.
  std::string write(std::string_view rel, std::string_view content) const;
  std::string mkdir(std::string_view rel) const;

 private:
  std::string path_;
};

// Up to maxBytes bytes from the start of the file at path, read as the search reads a file:
// through RandomAccessFile and PrefixReader, in pieces; empty when it cannot be opened or read.
std::string readFilePrefix(const std::string& path, std::size_t maxBytes);

// Makes link a symbolic link to target (a folder when directory is set); false when this system
// cannot (Wine 8 cannot, and Windows only in developer mode or with the right to).
bool makeLink(const std::string& target, const std::string& link, bool directory);

// Input bytes from a string, handed out in pieces of at most chunk bytes.
class StringSource : public console::ByteSource {
 public:
  explicit StringSource(std::string data, std::size_t chunk = 1 << 20)
      : data_(std::move(data)), chunk_(chunk) {}
  std::size_t read(char* buf, std::size_t size) override;

 private:
  std::string data_;
  std::size_t chunk_;
  std::size_t pos_ = 0;
};

}  // namespace ostrevo::test
