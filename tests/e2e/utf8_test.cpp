// /utf8 end to end: the tools convert between the editor's ANSI code page and
// UTF-8 on the command line's side, strictly, and move bytes unchanged without
// it. Each fixture runs where Wine's ANSI code page is its own (ctest sets the
// Unix locale each entry runs under): 1252 (Utf8Test), 932 (Utf8JapaneseTest,
// every character of it against a table of the host's own converter) and
// 65001 (Utf8UnicodeCodePageTest, where /utf8 has nothing to convert).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "editor_link.h"
#include "harness.h"
#include "messages.h"
#include "reports.h"
#include "stub_editor.h"
#include "utf8.h"

namespace {

/// UTF-8 of a code point, by our own coder.
std::string Utf8Of(uint32_t codePoint) {
  char16_t units[2];
  size_t count = 1;
  if (codePoint >= 0x10000) {
    units[0] = static_cast<char16_t>(0xD800 + ((codePoint - 0x10000) >> 10));
    units[1] = static_cast<char16_t>(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
    count = 2;
  } else {
    units[0] = static_cast<char16_t>(codePoint);
  }
  Utf8Encoder encoder;
  char bytes[8];
  const CodeStep step = EncodeUtf8(encoder, units, count, bytes, sizeof bytes);
  return std::string(bytes, step.written);
}

class Utf8Fixture : public testing::Test {
 protected:
  explicit Utf8Fixture(UINT codePage) : codePage_(codePage) {}

  void SetUp() override {
    ASSERT_EQ(GetACP(), codePage_) << "this suite runs under a Unix locale whose Windows code "
                                      "page is "
                                   << codePage_ << " (scripts/setup.sh makes the locales)";
    config.title = WAITING_MARKER "memo";
    config.putModeAnswer = -1;  // mode 0: a put replaces the whole text
    editor = StartStubEditor(config);
  }
  void TearDown() override {
    if (editor != nullptr) StopStubEditor(editor);
  }

  std::string Handle() const { return std::to_string(WindowValue(StubMainWindow(editor))); }

  /// The editor's whole text is `text` (no selection, so a fetch gets it all).
  void Hold(const std::string &text) {
    config.text = text;
    config.selStart = config.selEnd = 0;
    SetStubConfig(editor, config);
    TakeStubRecords(editor);
  }

  RunResult Fetch(const std::string &args, OutputKind out = OUTPUT_PIPE) {
    RunPlan plan;
    plan.exe = ToolPath("nvfetch");
    plan.args = args;
    plan.out = out;
    plan.timeoutMs = 120000;
    return RunProgram(plan);
  }

  RunResult Feed(const std::string &args, const std::string &input) {
    RunPlan plan;
    plan.exe = ToolPath("nvfeed");
    plan.args = args;
    plan.input = INPUT_PIPE;
    plan.inputBytes = input;
    plan.timeoutMs = 120000;
    return RunProgram(plan);
  }

  /// Fed `input` with /utf8, the editor got exactly `expected`.
  void ExpectFedAs(const std::string &input, const std::string &expected) {
    Hold("before");
    const RunResult r = Feed("/utf8 /w=" + Handle(), input);
    EXPECT_EQ(r.exitCode, 0u) << r.out;
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_TRUE(GetStubConfig(editor).text == expected)
        << GetStubConfig(editor).text.size() << " bytes where " << expected.size() << " belong";
  }

  /// Fed `input` with /utf8, the run ended with the report `kind` whose
  /// second line holds `said`, and nothing reached the editor.
  void ExpectRefused(const std::string &input, const std::string &kind, const std::string &said) {
    Hold("before");
    const RunResult r = Feed("/utf8 /w=" + Handle(), input);
    ExpectFailureReport(r, kind + " in nvfeed.exe at run.\n", false);
    EXPECT_NE(r.out.find(said), std::string::npos) << r.out;
    EXPECT_EQ(GetStubConfig(editor).text, "before");
    for (const StubRecord &record : TakeStubRecords(editor)) {
      EXPECT_NE(record.message, static_cast<UINT>(EDM_PUTTEXT)) << "something was put";
    }
  }

  StubEditorConfig config;
  StubEditor *editor = nullptr;

 private:
  UINT codePage_;
};

// ---------------------------------------------------------------------------
// Code page 1252

class Utf8Test : public Utf8Fixture {
 protected:
  Utf8Test() : Utf8Fixture(1252) {}
};

const char kCafe1252[] = "caf\xe9 \x80\r\nline";             // café €, CR LF, line
const char kCafeUtf8[] = "caf\xc3\xa9 \xe2\x82\xac\r\nline";

// The switch in any position and letter case; without it, bytes as they are.
TEST_F(Utf8Test, FetchWritesUtf8OnlyWhenAskedTo) {
  Hold(kCafe1252);
  const struct {
    std::string args;
    const char *out;
  } cases[] = {
      {"/utf8 /w=" + Handle(), kCafeUtf8},
      {"/w=" + Handle() + " /UTF8", kCafeUtf8},
      {"/w=" + Handle(), kCafe1252},
      {"/w=" + Handle() + " /utf8x", kCafe1252},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args);
    for (OutputKind out : {OUTPUT_PIPE, OUTPUT_FILE}) {
      const RunResult r = Fetch(c.args, out);
      EXPECT_EQ(r.exitCode, 0u) << r.err;
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.out, c.out);
    }
  }
}

TEST_F(Utf8Test, FeedTakesUtf8AndHandsTheEditorItsCodePage) {
  ExpectFedAs(kCafeUtf8, kCafe1252);
  ExpectFedAs(std::string("\xef\xbb\xbf") + kCafeUtf8, kCafe1252);  // a byte-order mark is dropped
  ExpectFedAs("\xef\xbb\xbf", "before");  // nothing but the mark: nothing to deliver
  // "/nt" is still read only as the first argument, beside the switch.
  Hold("before");
  const RunResult r = Feed("/nt /w=" + Handle() + " /Utf8", kCafeUtf8);
  EXPECT_EQ(r.exitCode, 0u) << r.out;
  EXPECT_EQ(GetStubConfig(editor).text, kCafe1252);
  // Without the switch, the bytes as they are.
  Hold("before");
  EXPECT_EQ(Feed("/w=" + Handle(), kCafeUtf8).exitCode, 0u);
  EXPECT_EQ(GetStubConfig(editor).text, kCafeUtf8);
}

// Input that is no UTF-8, and characters that code page 1252 lacks: each is
// named with where it stands, and nothing is delivered (never a '?' or a
// look-alike: Omega would pass as 'O' by best fit).
TEST_F(Utf8Test, FeedRefusesWhatIsNoUtf8OrNotInTheCodePage) {
  const struct {
    const char *what;
    std::string input;
    const char *kind;
    std::string said;
  } cases[] = {
      {"an overlong NUL", "ab\xc0\x80", "Not UTF-8", "at byte 2: an overlong form"},
      {"an overlong slash", "\xe0\x80\xaf", "Not UTF-8", "at byte 0: an overlong form"},
      {"a surrogate", "x\xed\xa0\x80y", "Not UTF-8", "at byte 1: a surrogate"},
      {"a broken sequence", "caf\xc3" "e", "Not UTF-8", "at byte 3: a character broken off"},
      {"cut short at the end", "caf\xc3", "Not UTF-8", "at byte 3: the input ends inside"},
      {"a lone continuation byte", "a\x80", "Not UTF-8", "at byte 1: a continuation byte"},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", "Not UTF-8", "at byte 0: a code beyond U+10FFFF"},
      {"1252 read as UTF-8", kCafe1252, "Not UTF-8", "at byte 3"},
      {"hiragana", "ok \xe3\x81\x82", "Not in code page",
       "character U+3042 at byte 3 has no code in code page 1252"},
      {"omega", "\xce\xa9", "Not in code page", "character U+03A9 at byte 0"},
      {"an emoji after a mark", "\xef\xbb\xbf" "a\xf0\x9f\x98\x80", "Not in code page",
       "character U+1F600 at byte 4"},
      {"a character before a fault", "\xe3\x81\x82\xc0", "Not in code page", "U+3042 at byte 0"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    ExpectRefused(c.input, c.kind, c.said);
  }
}

// ---------------------------------------------------------------------------
// Code page 932

class Utf8JapaneseTest : public Utf8Fixture {
 protected:
  Utf8JapaneseTest() : Utf8Fixture(932) {}
};

/// One character of the host's own cp932 table: its code, its code point,
/// and the code the host's encoder gives the code point back.
struct Cp932Character {
  std::string code;
  uint32_t codePoint;
  std::string back;
};

std::string Hex(const std::string &bytes) {
  std::string hex;
  for (unsigned char b : bytes) {
    char two[4];
    snprintf(two, sizeof two, "%02X", b);
    hex += two;
  }
  return hex;
}

std::string FromHex(const char *hex) {
  std::string bytes;
  for (; hex[0] != '\0' && hex[1] != '\0'; hex += 2) {
    const char two[3] = {hex[0], hex[1], '\0'};
    bytes += static_cast<char>(strtoul(two, nullptr, 16));
  }
  return bytes;
}

/// The table that the build made with the host's converter (lines of the
/// code, the code point and the code back, in hex).
std::vector<Cp932Character> ReadCp932Table() {
  std::vector<Cp932Character> table;
  const char *data = getenv("NV_CP932_TABLE");
  if (data == nullptr) return table;
  const std::string text = ReadWholeFile(data);
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    char code[16] = {0}, back[16] = {0};
    unsigned long codePoint = 0;
    if (sscanf(text.substr(at, end - at).c_str(), "%15s %lx %15s", code, &codePoint, back) == 3)
      table.push_back({FromHex(code), static_cast<uint32_t>(codePoint), FromHex(back)});
    at = end + 1;
  }
  return table;
}

// Every character of code page 932, fetched as UTF-8 and fed back, against
// the host's own converter: the UTF-8 is the host's for each code, and each
// character comes back with the code that the host's encoder gives it (of the
// characters with two codes, the one Windows chooses). Where this system
// differs from the host, the characters are named.
TEST_F(Utf8JapaneseTest, EveryCharacterBothWaysAgainstTheHostsTable) {
  std::vector<Cp932Character> table = ReadCp932Table();
  ASSERT_GT(table.size(), 9000u) << "no table of cp932 in NV_CP932_TABLE";
  // What this system's own conversion refuses of the host's table: under
  // Wine, the single bytes 0xA0 and 0xFD to 0xFF, which the host reads as
  // characters of the private use area. Those are shown and must be refused
  // by the tool too; anything else the two disagree on is a fault to look at.
  std::vector<Cp932Character> refused;
  for (size_t i = 0; i < table.size();) {
    wchar_t unit[2];
    const int n = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, table[i].code.data(),
                                      static_cast<int>(table[i].code.size()), unit, 2);
    if (n == 1) {
      EXPECT_EQ(static_cast<uint32_t>(unit[0]), table[i].codePoint) << "0x" << Hex(table[i].code);
      ++i;
      continue;
    }
    refused.push_back(table[i]);
    table.erase(table.begin() + static_cast<ptrdiff_t>(i));
  }
  std::string shown;
  for (const Cp932Character &c : refused) {
    shown += " 0x" + Hex(c.code);
    EXPECT_TRUE(c.code.size() == 1 && (c.code == "\xa0" || c.code >= "\xfd")) << "0x" << Hex(c.code);
    Hold("x" + c.code);
    ExpectFailureReport(Fetch("/utf8 /w=" + Handle()), "Not a character in nvfetch.exe at run.\n",
                        true);
  }
  printf("[ figure ] this system refuses %zu characters of the host's cp932:%s\n", refused.size(),
         shown.c_str());

  std::string text, utf8;
  for (const Cp932Character &c : table) {
    text += c.code;
    utf8 += Utf8Of(c.codePoint);
  }
  Hold(text);
  const RunResult fetched = Fetch("/utf8 /w=" + Handle());
  ASSERT_EQ(fetched.exitCode, 0u) << fetched.err;
  // Character by character, so that a difference is named.
  size_t at = 0, differ = 0;
  for (const Cp932Character &c : table) {
    const std::string want = Utf8Of(c.codePoint);
    if (fetched.out.compare(at, want.size(), want) != 0 && ++differ <= 20)
      ADD_FAILURE() << "0x" << Hex(c.code) << ": the host says " << Hex(want) << ", fetched "
                    << Hex(fetched.out.substr(at, want.size()));
    at += want.size();
  }
  EXPECT_EQ(differ, 0u);
  EXPECT_TRUE(fetched.out == utf8) << fetched.out.size() << " bytes where " << utf8.size()
                                   << " belong";
  printf("[ figure ] %zu characters of code page 932 fetched as UTF-8 (%zu bytes)\n",
         table.size(), utf8.size());

  // Where the host's converter and Windows part: of a NEC-selected IBM
  // extension (0xED40 to 0xEEFC), the host gives back its own code, Windows
  // the IBM extension's (0xFA40 to 0xFC4B) for the same character.
  std::map<uint32_t, std::string> ibmCode;
  for (const Cp932Character &c : table)
    if (c.code.size() == 2 && c.code >= "\xfa\x40" && c.code <= "\xfc\x4b") ibmCode[c.codePoint] = c.code;
  Hold("before");
  const RunResult fed = Feed("/utf8 /w=" + Handle(), utf8);
  ASSERT_EQ(fed.exitCode, 0u) << fed.out;
  const std::string got = GetStubConfig(editor).text;
  size_t twoCodes = 0, hostsChoice = 0;
  at = 0;
  differ = 0;
  for (const Cp932Character &c : table) {
    std::string want = c.back;
    if (want.size() == 2 && want >= "\xed\x40" && want <= "\xee\xfc" && ibmCode.count(c.codePoint) > 0) {
      want = ibmCode[c.codePoint];
      ++hostsChoice;
    }
    twoCodes += want != c.code;
    if (got.compare(at, want.size(), want) != 0 && ++differ <= 20)
      ADD_FAILURE() << "U+" << std::hex << c.codePoint << " (0x" << Hex(c.code)
                    << "): Windows gives it back as 0x" << Hex(want) << " (the host as 0x"
                    << Hex(c.back) << "), the editor got 0x" << Hex(got.substr(at, 2));
    at += want.size();
  }
  EXPECT_EQ(differ, 0u);
  EXPECT_EQ(got.size(), at);
  printf("[ figure ] fed back: %zu characters came back with the other of their two codes; "
         "for %zu the host's converter gives a NEC-selected code where Windows gives the IBM "
         "extension's\n",
         twoCodes, hostsChoice);
}

// A character with two codes: fetched from either, fed back with the one
// Windows chooses (the IBM extension's here).
TEST_F(Utf8JapaneseTest, CharacterWithTwoCodesComesBackWithWindowsChoice) {
  Hold("\xed\x40");  // U+7E8A, NEC-selected IBM extension
  const RunResult r = Fetch("/utf8 /w=" + Handle());
  ASSERT_EQ(r.exitCode, 0u) << r.err;
  EXPECT_EQ(r.out, "\xe7\xba\x8a");
  ExpectFedAs(r.out, "\xfa\x5c");  // the IBM extension's code
}

// Bytes that are no character of code page 932 end a fetch with a report
// naming the first, and nothing is written; to a console the text is shown
// as it is, unconverted, so nothing there refuses it.
TEST_F(Utf8JapaneseTest, FetchRefusesBytesThatAreNoCharacter) {
  const struct {
    const char *what;
    std::string text;
    std::string delivered;  // what the editor writes into the block, when not its text
    const char *said;
  } cases[] = {
      {"a code no character has", "\x82\xa0\x85\x40x", "", "the first at byte 2 (0x85 0x40)"},
      // A lone lead byte at the end: Wine measures such a text one byte
      // short, so the editor delivers it from a text it can measure.
      {"a lone lead byte at the end", "abcd", std::string("abc\x82", 4), "at byte 3 (0x82)"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    config.get[0].delivery = c.delivered.empty() ? DELIVER_TEXT : DELIVER_RAW;
    config.get[0].raw = c.delivered;
    Hold(c.text);
    const RunResult r = Fetch("/utf8 /w=" + Handle());
    ExpectFailureReport(r, "Not a character in nvfetch.exe at run.\n", true);
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("code page 932"), std::string::npos) << r.err;
    const RunResult plain = Fetch("/w=" + Handle());
    EXPECT_EQ(plain.exitCode, 0u);
    EXPECT_EQ(plain.out, c.delivered.empty() ? c.text : c.delivered);
    const RunResult console = Fetch("/utf8 /w=" + Handle(), OUTPUT_CONSOLE);
    EXPECT_EQ(console.exitCode, 0u) << "converted for a console";
  }
}

TEST_F(Utf8JapaneseTest, FeedRefusesCharactersTheCodePageLacks) {
  const struct {
    const char *what;
    std::string input;
    const char *said;
  } cases[] = {
      {"hangul", "\xe3\x81\x82\xea\xb0\x80", "character U+AC00 at byte 3 has no code in code page 932"},
      {"an emoji", "\xf0\x9f\x98\x80", "character U+1F600 at byte 0"},
      {"an e with acute", "caf\xc3\xa9", "character U+00E9 at byte 3"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    ExpectRefused(c.input, "Not in code page", c.said);
  }
  ExpectFedAs("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\r\n", "\x93\xfa\x96\x7b\x8c\xea\r\n");  // 日本語
}

// ---------------------------------------------------------------------------
// Code page 65001: the editor's text is UTF-8 already, and /utf8 changes
// nothing, a byte-order mark and bytes that are no UTF-8 included.

class Utf8UnicodeCodePageTest : public Utf8Fixture {
 protected:
  Utf8UnicodeCodePageTest() : Utf8Fixture(CP_UTF8) {}
};

TEST_F(Utf8UnicodeCodePageTest, SwitchChangesNothing) {
  const std::string text = "\xef\xbb\xbf" "h\xc3\xa9llo \xe2\x9c\x93 \xf0\x9f\x98\x80\r\n";
  for (const char *args : {"/utf8 ", ""}) {
    SCOPED_TRACE(args);
    Hold(text);
    const RunResult fetched = Fetch(args + std::string("/w=") + Handle());
    EXPECT_EQ(fetched.exitCode, 0u) << fetched.err;
    EXPECT_EQ(fetched.out, text);
    // Bytes that are no UTF-8 are not refused: nothing reads them as UTF-8.
    // (Nor are they delivered: the waiting marker is code page 932's bytes,
    // and a title read in code page 65001 never begins with them.)
    const RunResult fed = Feed(args + std::string("/w=") + Handle(), "\x82\xa0\xc0\x80");
    EXPECT_EQ(fed.exitCode, 0u) << fed.out;
    EXPECT_EQ(fed.out + fed.err, "");
  }
}

}  // namespace
