#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "search/docx.h"
#include "search/search.h"
#include "test_util.h"

namespace ostrevo {
namespace {

std::string slurp(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// Documents written by real office software give exactly the text worked out for each by a
// separate script.
TEST(DocxTest, DocumentsFromRealOfficeSoftware) {
  const std::filesystem::path dir =
      std::filesystem::path(OSTREVO_SOURCE_DIR) / "tests/fixtures/docx";
  int seen = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (e.path().extension() != ".docx") continue;
    ++seen;
    const std::string want = slurp(e.path().string() + ".txt");
    EXPECT_EQ(readDocx(e.path().string()), want) << e.path();
    EXPECT_EQ(extractText(e.path().string()), want) << e.path();
  }
  EXPECT_GT(seen, 0) << "no fixtures in " << dir;
}

TEST(DocxTest, WhatIsNoWordDocumentGivesNoText) {
  testing::TempDir t;
  EXPECT_EQ(readDocx(t.write("plain.docx", "Hello World\n")), "");
  EXPECT_EQ(readDocx(t.write("empty.docx", "")), "");
  EXPECT_EQ(readDocx(t.at("missing.docx")), "");
  EXPECT_EQ(readDocx(t.mkdir("folder.docx")), "");
}

}  // namespace
}  // namespace ostrevo
