// What the search pass's tests on every platform share.
#pragma once

#include <gtest/gtest.h>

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

inline bool operator==(const Result& a, const Result& b) {
  return a.Name == b.Name && a.Path == b.Path && a.Snippet == b.Snippet;
}

// text without its progress lines, which come when time says, not the files.
inline std::string withoutProgress(std::string text) {
  const std::string line = "\r  搜索进度:";
  for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at)) {
    text.erase(at, text.find('\r', at + 1) - at);
  }
  return text;
}

// The results of a search pass over root on the given number of threads, and in *output what
// it printed.
inline std::vector<Result> runOn(unsigned threads, const std::string& root,
                                 const std::vector<std::string>& keywords, bool docxOnly,
                                 std::string* output,
                                 const SearchSettings::FileHook& beforeFile = {}) {
  console::StringOutput out;
  ProgressLines progress(out);
  SearchSettings settings;
  settings.threads = threads;
  settings.beforeFile = beforeFile;
  std::vector<Result> results = search(root, keywords, docxOnly, progress, settings);
  if (output != nullptr) *output = out.text();
  return results;
}

// The results of a search pass over root, and in *output what it printed: those of one
// thread, which eight threads, more than the cores, files finishing out of order, must give
// too.
inline std::vector<Result> run(const std::string& root, const std::vector<std::string>& keywords,
                               bool docxOnly = false, std::string* output = nullptr) {
  std::string oneOutput;
  std::string manyOutput;
  std::vector<Result> results = runOn(1, root, keywords, docxOnly, &oneOutput);
  EXPECT_TRUE(runOn(8, root, keywords, docxOnly, &manyOutput) == results) << "on 8 threads";
  EXPECT_EQ(withoutProgress(manyOutput), withoutProgress(oneOutput)) << "on 8 threads";
  if (output != nullptr) *output = oneOutput;
  return results;
}

}  // namespace ostrevo
