// Helpers for tests that need files: a temporary folder that removes itself.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace ostrevo::testing {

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

}  // namespace ostrevo::testing
