// Which listed entries the Windows walk takes for links. Only the classification can be
// tested here: Wine cannot make reparse points other than the links the end-to-end tests make.
#include <gtest/gtest.h>

#include "fs/internal/walk_windows.h"

namespace ostrevo::fs {
namespace {

TEST(WalkWindowsTest, OnlyReparsePointsThatNameAnotherPlaceAreLinks) {
  constexpr DWORD kDir = FILE_ATTRIBUTE_DIRECTORY;
  constexpr DWORD kReparse = FILE_ATTRIBUTE_REPARSE_POINT;
  struct Case {
    const char* what;
    DWORD attributes;
    DWORD tag;
    bool link;
  };
  const Case cases[] = {
      {"plain folder", kDir, 0, false},
      {"plain file", FILE_ATTRIBUTE_ARCHIVE, 0, false},
      {"tag without the reparse attribute", kDir, IO_REPARSE_TAG_SYMLINK, false},
      {"symbolic link to a folder", kDir | kReparse, IO_REPARSE_TAG_SYMLINK, true},
      {"symbolic link to a file", kReparse, IO_REPARSE_TAG_SYMLINK, true},
      {"junction", kDir | kReparse, IO_REPARSE_TAG_MOUNT_POINT, true},
      {"Unix link as Wine lists it", kDir | kReparse, 0, true},
      {"cloud placeholder folder", kDir | kReparse, IO_REPARSE_TAG_CLOUD_3, false},
      {"cloud placeholder file", kReparse | FILE_ATTRIBUTE_ARCHIVE, IO_REPARSE_TAG_CLOUD, false},
      {"deduplicated file", kReparse, IO_REPARSE_TAG_DEDUP, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isLinkListing(c.attributes, c.tag), c.link) << c.what;
  }
}

}  // namespace
}  // namespace ostrevo::fs
