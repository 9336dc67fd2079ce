// The self-test's report shows any bytes in ASCII and says where a tool's
// output parted from what was expected.

#include <gtest/gtest.h>

#include <string>

#include "describe.h"

namespace {

TEST(ShowBytes, KeepsPrintableAsciiAndEscapesTheRest) {
  const struct {
    const char *rule;
    std::string bytes;
    size_t limit;
    std::string shown;
  } cases[] = {
      {"printable ASCII stands", "Busy block.", 100, "Busy block."},
      {"line ends are named", "a\r\nb\rc\n", 100, "a\\r\\nb\\rc\\n"},
      {"a backslash is doubled, so \\x in the text cannot pass for an escape", "C:\\x41", 100,
       "C:\\\\x41"},
      {"a lead byte becomes hex; a 0x5C trail byte reads as the backslash it also is",
       "\x95\x5C", 100, "\\x95\\\\"},
      {"NUL, DEL and 0xFF", std::string("\0\x7F\xFF", 3), 100, "\\x00\\x7F\\xFF"},
      {"a longer text is cut and its length given", "abcdef", 3, "abc... (6 bytes)"},
      {"exactly the limit is not cut", "abc", 3, "abc"},
      {"empty", "", 10, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.rule);
    EXPECT_EQ(ShowBytes(c.bytes, c.limit), c.shown);
  }
}

TEST(DescribeDifference, GivesLengthsFirstDifferingOffsetAndBytes) {
  const std::string longText(300, 'a');
  const struct {
    const char *rule;
    std::string expected;
    std::string got;
    std::string said;
  } cases[] = {
      {"equal says nothing", "same", "same", ""},
      {"both empty says nothing", "", "", ""},
      {"nothing got", "hello", "", "expected 5 bytes, got 0; first difference at offset 0 "
                                   "(expected 0x68, got end): \"\""},
      {"a byte differs", "hello", "hallo", "expected 5 bytes, got 5; first difference at offset 1 "
                                           "(expected 0x65, got 0x61): \"hallo\""},
      {"got runs longer", "ab", "ab\r\n", "expected 2 bytes, got 4; first difference at offset 2 "
                                          "(expected end, got 0x0D): \"ab\\r\\n\""},
      {"got stops short", "ab\x82\xA0", "ab\x82", "expected 4 bytes, got 3; first difference at "
                                                  "offset 3 (expected 0xA0, got end): \"ab\\x82\""},
      {"a long text got is not shown", longText, longText + "b",
       "expected 300 bytes, got 301; first difference at offset 300 (expected end, got 0x62)"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.rule);
    EXPECT_EQ(DescribeDifference(c.expected, c.got), c.said);
  }
}

}  // namespace
