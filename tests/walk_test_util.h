// What the walk's tests on every platform share: walking a tree into a short description, and
// checking the entries of one folder.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "fs/path.h"
#include "fs/walk.h"

namespace ostrevo::fs {

struct Seen {
  std::string rel;
  bool isDir;
};

inline std::vector<Seen> walkAll(const std::string& root) {
  std::vector<Seen> seen;
  Walker walker(root);
  WalkEntry e;
  while (walker.next(e)) {
    EXPECT_FALSE(e.error) << e.path;
    EXPECT_EQ(e.path.substr(e.path.size() - e.name.size()), e.name);
    std::string rel = e.path.substr(std::min(e.path.size(), root.size()));
    std::replace(rel.begin(), rel.end(), kSeparator, '/');  // one spelling on every platform
    seen.push_back({rel, e.isDir});
  }
  return seen;
}

inline std::string describe(const std::vector<Seen>& seen) {
  std::string s;
  for (const Seen& x : seen) s += x.rel + (x.isDir ? "/ " : " ");
  return s;
}

// One entry of a folder: its name, its type, and whether it leads to a file.
struct EntryCase {
  const char* name;
  EntryType type;
  bool file;
};

// Walks root, a folder holding exactly the entries of cases (in any order) and nothing below
// them, and checks that each comes in byte order of names, typed as the case says.
inline void expectEntries(const std::string& root, std::vector<EntryCase> cases) {
  std::sort(cases.begin(), cases.end(), [](const EntryCase& a, const EntryCase& b) {
    return std::string_view(a.name) < b.name;
  });
  Walker walker(root);
  WalkEntry e;
  ASSERT_TRUE(walker.next(e));
  EXPECT_EQ(e.type, EntryType::kDirectory);
  for (const EntryCase& c : cases) {
    ASSERT_TRUE(walker.next(e)) << c.name;
    EXPECT_EQ(e.name, std::string_view(c.name));
    EXPECT_EQ(e.type, c.type) << c.name;
    EXPECT_EQ(leadsToFile(e), c.file) << c.name;
  }
  EXPECT_FALSE(walker.next(e));
}

}  // namespace ostrevo::fs
