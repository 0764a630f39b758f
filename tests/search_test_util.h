// What the search pass's tests on every platform share.
#pragma once

#include <string>
#include <vector>

#include "console/output.h"
#include "dialog/progress_lines.h"
#include "docx/docx.h"
#include "fs/file.h"
#include "match/matcher.h"
#include "search/plain_text.h"
#include "search/search.h"
#include "zip/source.h"

namespace ostrevo {

inline const std::string kCounting = "\n  正在统计文件数量...\n";

// The text of one file as the search pass takes it, through the same readers: the first 2 MiB
// of a plain-text file, the document text of a .docx file, and empty text for any other path
// or what cannot be read.
inline std::string extractText(const std::string& path) {
  const std::string ext = extensionOf(path);
  const bool plain = textExtensions().contains(ext);
  if (!plain && ext != ".docx") return {};
  zip::FileSource file;
  if (!fs::isRegularFile(path) || !file.open(path)) return {};
  if (!plain) return docx::readDocx(file);
  fs::PrefixReader reader;
  match::Matcher nothing({});
  return std::string(readPlainText(file.file(), reader, nothing));
}

// The results of a search pass over root, and in *output what it printed.
inline std::vector<Result> run(const std::string& root, const std::vector<std::string>& keywords,
                               bool docxOnly = false, std::string* output = nullptr) {
  console::StringOutput out;
  ProgressLines progress(out);
  std::vector<Result> results = search(root, keywords, docxOnly, progress);
  if (output != nullptr) *output = out.text();
  return results;
}

}  // namespace ostrevo
