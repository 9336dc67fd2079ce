// The self-test takes its folders from its own path and from /tools=, as
// code-page bytes: a double-byte character whose trail byte is 0x5C ends a
// Japanese folder name ("一覧表") and must not be cut as a separator.

#include <gtest/gtest.h>

#include <string>

#include "cp932_model.h"
#include "folder_path.h"

namespace {

TEST(WithoutTrailingSeparators, CutsOnlySeparatorsOfTheirOwn) {
  const struct {
    const char *rule;
    std::string path, kept;
  } cases[] = {
      {"one backslash", "C:\\tools\\", "C:\\tools"},
      {"several, both kinds", "C:\\tools\\/\\", "C:\\tools"},
      {"none", "C:\\tools", "C:\\tools"},
      {"a trail byte 0x5C is its character's", "C:\\" CP932_HYO, "C:\\" CP932_HYO},
      {"and stays after the separators behind it go", "C:\\" CP932_HYO "\\\\", "C:\\" CP932_HYO},
      {"a lone lead byte at the end stands alone", "C:\\a\x95", "C:\\a\x95"},
      {"only separators", "\\\\", ""},
      {"empty", "", ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(WithoutTrailingSeparators(c.path, IsCp932LeadByte), c.kept) << c.rule;
}

TEST(FolderOfPath, IsWhatHoldsTheFile) {
  const struct {
    const char *rule;
    std::string path, folder;
  } cases[] = {
      {"a plain folder", "C:\\nvtools\\nvselftest.exe", "C:\\nvtools"},
      {"a folder ending in 0x5C as a trail byte", "C:\\" CP932_HYO "\\nvselftest.exe",
       "C:\\" CP932_HYO},
      {"a file name ending in 0x5C as a trail byte", "C:\\a\\" CP932_HYO, "C:\\a"},
      {"no folder", "nvselftest.exe", "."},
      {"the root", "\\nvselftest.exe", "\\"},
  };
  for (const auto &c : cases) EXPECT_EQ(FolderOfPath(c.path, IsCp932LeadByte), c.folder) << c.rule;
}

}  // namespace
