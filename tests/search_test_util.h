// What the search pass's tests on every platform share.
#pragma once

#include <string>
#include <vector>

#include "console/output.h"
#include "search/search.h"

namespace ostrevo {

inline const std::string kCounting = "\n  正在统计文件数量...\n";

// The results of a search pass over root, and in *output what it printed.
inline std::vector<Result> run(const std::string& root, const std::vector<std::string>& keywords,
                               bool docxOnly = false, std::string* output = nullptr) {
  console::StringOutput out;
  std::vector<Result> results = search(root, keywords, docxOnly, out);
  if (output != nullptr) *output = out.text();
  return results;
}

}  // namespace ostrevo
