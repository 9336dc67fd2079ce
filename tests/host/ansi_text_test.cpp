// Reading paths in the ANSI code page, whose double-byte characters may end
// in a byte that looks like a folder separator.

#include <gtest/gtest.h>

#include <string>

#include "ansi_text.h"
#include "cp932_model.h"

namespace {

TEST(FileNameOfPath, CutsOnlyAtSeparatorsThatAreCharacters) {
  const struct {
    const char *rule;
    std::string path, name;
  } cases[] = {
      {"a plain path", "C:\\tools\\nvfeed.exe", "nvfeed.exe"},
      {"forward slashes", "C:/tools/nvfeed.exe", "nvfeed.exe"},
      {"no folder", "nvfeed.exe", "nvfeed.exe"},
      {"a folder alone", "C:\\tools\\", ""},
      {"the empty path", "", ""},
      {"a name ending in a trail backslash", "C:\\" CP932_HYO "\\" CP932_HYO ".exe",
       CP932_HYO ".exe"},
      {"a name that is one such character", "C:\\tools\\" CP932_HYO, CP932_HYO},
      {"such a folder only", "C:\\" CP932_HYO "\\nvfeed.exe", "nvfeed.exe"},
      // 0x81 0x81 is one character: a scan from the end cannot tell which
      // 0x81 is the lead byte of the backslash's pair.
      {"lead-looking trail bytes before a trail backslash", "C:\\\x81\x81\x81\\x.exe",
       "\x81\x81\x81\\x.exe"},
      {"lead-looking trail bytes before a separator", "C:\\\x81\x81\\x.exe", "x.exe"},
      {"a lone lead byte at the end", "C:\\tools\\a\x95", "a\x95"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.rule);
    EXPECT_EQ(FileNameOfPath(c.path, IsCp932LeadByte), c.name);
  }
}

}  // namespace
