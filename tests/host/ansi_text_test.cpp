// Reading paths in the ANSI code page, whose double-byte characters may end
// in a byte that looks like a folder separator.

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// A stretch cut backwards ends where the characters read from its start
// end: checked at every cut of texts made of lead-looking bytes, trail
// backslashes and single bytes, against the forward reading.
TEST(WholeCharactersEnd, EndsWhereTheForwardReadingDoes) {
  const std::string texts[] = {
      CP932_AIU "abc", CP932_HYO CP932_HYO "\\", "\x81\x81\x81\x81\x81\\x",
      "a\x81\x40\x81\x81\x81\xfc\xfc" CP932_HYO, "\xe0\xe0\xe0", "plain text",
  };
  for (const std::string &text : texts) {
    for (size_t from = 0; from < text.size();
         from = NextCharacter(text.data(), text.size(), from, IsCp932LeadByte)) {
      // The character ends reached reading forwards from `from`.
      std::vector<bool> ends(text.size() + 1, false);
      for (size_t at = from; at < text.size();) {
        at = NextCharacter(text.data(), text.size(), at, IsCp932LeadByte);
        ends[at] = true;
      }
      for (size_t to = from + 1; to <= text.size(); ++to) {
        SCOPED_TRACE(testing::Message() << "text " << text.size() << " bytes, from " << from
                                        << " to " << to);
        const size_t end = WholeCharactersEnd(text.data(), text.size(), from, to, IsCp932LeadByte);
        EXPECT_TRUE(end == to || end == to - 1);
        EXPECT_TRUE(ends[end] || end == from) << end;
        EXPECT_EQ(end == to, ends[to]);
      }
    }
  }
}

}  // namespace
