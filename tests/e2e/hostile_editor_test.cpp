// Editors that misbehave: lengths that cannot be, windows that vanish in the
// middle of a message, blocks that someone else holds, and two tools at once.
// Whatever the editor does, a tool ends in order: with the right text or with
// none, and never with an exception status.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "editor_link.h"
#include "cpu_probe.h"
#include "harness.h"
#include "platforms.h"
#include "messages.h"
#include "reports.h"
#include "stub_editor.h"
#include "text_block.h"

namespace {

// A tool at the end of a long queue waits for every transfer before its own.
const DWORD kQueueTimeoutMs = 180000;

/// An orderly end: 0, or 1 after the failure report. An access violation or
/// any other exception ends a Windows process with a code of 0xC0000000 up.
void ExpectOrderlyEnd(const RunResult &r) {
  EXPECT_FALSE(r.timedOut);
  EXPECT_LT(r.exitCode, 2u) << std::hex << "exit code 0x" << r.exitCode;
}

/// An orderly end with exit status 0 and either `text` or nothing printed.
void ExpectTextOrNothing(const RunResult &r, const std::string &text) {
  ExpectOrderlyEnd(r);
  EXPECT_EQ(r.exitCode, 0u);
  EXPECT_TRUE(r.out.empty() || r.out == text) << r.out.size() << " bytes: " << r.out.substr(0, 40);
}

/// The report of a transfer given up on a block name that stayed busy: exit
/// status 1, the report (nvfetch's on standard error, as its output is a
/// pipe; nvfeed's on standard output), nothing else.
void ExpectBusyBlockReport(const RunResult &r, bool feed, const std::string &blockName) {
  const std::string tool = feed ? "nvfeed" : "nvfetch";
  const std::string where = feed ? "PutText" : "GetText";
  ExpectFailureReport(r, "Busy block in " + tool + ".exe at " + where + ".\n", !feed);
  const std::string &report = feed ? r.out : r.err;
  EXPECT_NE(report.find("The editor's block " + blockName + " stayed busy"), std::string::npos)
      << report;
}

class HostileEditorTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { MakePlatformCopies("nvfetch"); }
  static void TearDownTestSuite() { RemovePlatformCopies("nvfetch"); }

  void SetUp() override {
    config.text = "hello";
    config.selStart = 0;
    config.selEnd = 5;
    config.title = WAITING_MARKER "edit";
    editor = StartStubEditor(config);
  }
  void TearDown() override { StopStubEditor(editor); }

  std::string Handle() const { return std::to_string(WindowValue(StubMainWindow(editor))); }

  /// `extra` goes on the command line after the option (a marker to find
  /// the process by; the tools take no notice of it).
  RunResult Fetch(DWORD timeoutMs = 60000, const std::string &extra = "") {
    RunPlan plan;
    plan.exe = ToolPath("nvfetch");
    plan.args = "/w=" + Handle() + " " + extra;
    plan.timeoutMs = timeoutMs;
    return RunProgram(plan);
  }

  RunResult Feed(const std::string &input, DWORD timeoutMs = 60000,
                 const std::string &extra = "") {
    RunPlan plan;
    plan.exe = ToolPath("nvfeed");
    plan.args = "/w=" + Handle() + " " + extra;
    plan.input = INPUT_PIPE;
    plan.inputBytes = input;
    plan.timeoutMs = timeoutMs;
    return RunProgram(plan);
  }

  /// Runs a fetch or a feed that must give up on a name or a queue held for
  /// good: after 10 s (well within 25), with the busy-block report, and with
  /// nothing moved to or from the editor.
  /// While it waits it uses next to no processor time: its processor time
  /// over 1.5 s of the wait goes to `*used` where it is asked for.
  void ExpectGivenUpAfterTenSeconds(bool feed, double *used = nullptr) {
    TakeStubRecords(editor);
    const std::string marker = ProbeMarker();
    double probed = -1;
    std::thread probe;
    if (used != nullptr) probe = ProbeProcessorTime(marker, probed);
    const DWORD started = GetTickCount();
    const RunResult r = feed ? Feed("new text", 60000, marker) : Fetch(60000, marker);
    const DWORD took = GetTickCount() - started;
    if (probe.joinable()) probe.join();
    if (used != nullptr) *used = probed;
    ExpectBusyBlockReport(r, feed, FormatBlockName(WindowValue(StubMainWindow(editor))));
    EXPECT_GE(took, 9900u);
    EXPECT_LT(took, 25000u);
    for (const StubRecord &record : TakeStubRecords(editor)) {
      EXPECT_NE(record.message, static_cast<UINT>(EDM_PUTTEXT));
      EXPECT_NE(record.message, static_cast<UINT>(EDM_GETTEXT));
    }
  }

  /// Runs a feed of `dead` (or a fetch) and kills it once the editor is
  /// inside its message, where the editor, taking its time, stays.
  RunResult KillInsideItsMessage(bool feed, const std::string &dead) {
    const UINT message = feed ? EDM_PUTTEXT : EDM_GETTEXT;
    const size_t before = StubArrivals(editor, message);
    RunPlan plan;
    plan.exe = ToolPath(feed ? "nvfeed" : "nvfetch");
    plan.args = "/w=" + Handle();
    if (feed) {
      plan.input = INPUT_PIPE;
      plan.inputBytes = dead;
    }
    plan.killWhen = [this, message, before] { return StubArrivals(editor, message) > before; };
    return RunProgram(plan);
  }

  /// The editor took `fed` exactly once, and no put took anything but a
  /// whole text (`fed`, or a dead tool's `dead`); the editor holds `fed` now.
  void ExpectTakenOnceAndHeld(const std::string &fed, const std::string &dead) {
    int tookFed = 0, tookOther = 0;
    for (const StubRecord &record : TakeStubRecords(editor)) {
      if (record.message != EDM_PUTTEXT || !record.blockOpened) continue;
      tookFed += record.received == fed;
      tookOther += record.received != fed && record.received != dead;
    }
    EXPECT_EQ(tookFed, 1);
    EXPECT_EQ(tookOther, 0) << "a put took bytes of no whole text";
    EXPECT_TRUE(GetStubConfig(editor).text == fed) << GetStubConfig(editor).text.size();
  }

  /// Kills a feed (or a fetch) inside its message, on an editor that answers
  /// other messages for 3 s inside each message and then opens the block by
  /// its name, and `startAfterMs` later feeds a text large enough that its
  /// block still stands, while the feed checks it, when the dead message
  /// goes on: that text must arrive whole and once.
  void ExpectTheFeedAfterAKillWhole(bool killFeed, DWORD startAfterMs) {
    const std::string dead = MakeText(1194, 44), fed = MakeText(32 << 20, 45);
    config.text = "initial text";
    config.selStart = 0;
    config.selEnd = config.text.size();
    config.putModeAnswer = -1;  // mode 0: each put replaces the whole text
    config.transferDelayMs = 3000;
    SetStubConfig(editor, config);
    TakeStubRecords(editor);
    const RunResult victim = KillInsideItsMessage(killFeed, dead);
    ASSERT_TRUE(victim.killed);
    Sleep(startAfterMs);
    const DWORD started = GetTickCount();
    const RunResult next = Feed(fed, kQueueTimeoutMs);
    printf("[ figure ] the feed after the killed tool took %.1f s\n",
           (GetTickCount() - started) / 1000.0);
    EXPECT_EQ(next.exitCode, 0u) << next.out;
    EXPECT_EQ(next.out + next.err, "");
    ExpectTakenOnceAndHeld(fed, dead);
  }

  /// The name of the sign that a tool leaves on the editor's window while it
  /// transfers, and of its proof, given the sign's atom.
  std::string SignName() const {
    return FormatBlockName(WindowValue(StubMainWindow(editor))) + "_Busy";
  }
  std::string ProofName(ATOM sign) const { return SignName() + "_" + std::to_string(sign); }

  /// Whether a tool's sign (with its proof) stands on the window.
  bool SignStands() const {
    const ATOM sign = GlobalFindAtomA(SignName().c_str());
    return sign != 0 && GlobalFindAtomA(ProofName(sign).c_str()) != 0;
  }

  /// Waits, up to `timeoutMs`, until more than `before` messages `message`
  /// have arrived at the editor (handled or not); whether they have.
  bool AwaitArrival(UINT message, size_t before, DWORD timeoutMs = 5000) {
    const DWORD started = GetTickCount();
    while (StubArrivals(editor, message) <= before && GetTickCount() - started < timeoutMs)
      Sleep(25);
    return StubArrivals(editor, message) > before;
  }

  StubEditorConfig config;
  StubEditor *editor = nullptr;
};

// Lengths that no block can hold or that do not match the text. What
// reaches the tool is Wine's to say (a cross-process length is measured
// through the text itself, and a 64-bit editor's answer is carried on), so
// each length has the ends it may come to; none of them is an empty or a cut
// text with exit status 0.
TEST_F(HostileEditorTest, ImpossibleTextLengths) {
  const char *const kTooLarge = "Text too large in nvfetch.exe at GetText.\n";
  const char *const kNotWhole = "Text not whole in nvfetch.exe at GetText.\n";
  const char *const kOutOfMemory = "Out of memory in nvfetch.exe at run.\n";
  // A 32-bit editor finds no room for a view of a block of 2 GiB or more and
  // writes nothing into it, yet answers that it delivered: to the tool that
  // is an empty text, as from any editor with nothing to give.
  const struct {
    uint32_t length;
    bool mayPrint;                  // "hello" whole, or nothing, with exit status 0
    std::vector<const char *> may;  // else one of these reports
  } cases[] = {
      {0xFFFFFFFFu, false, {kTooLarge, kNotWhole}},
      {0x80000000u, true, {kOutOfMemory, kNotWhole}},
      // No block has room for such a text and the bytes past it that show
      // whether it came whole.
      {0xFFFFFFFEu, true, {kTooLarge, kOutOfMemory, kNotWhole}},
      {0xFFFFFFFBu, true, {kTooLarge, kOutOfMemory, kNotWhole}},
      {0, false, {kNotWhole}},
      {1, false, {kNotWhole}},
      {3, false, {kNotWhole}},
      // One byte more than the length: "hello" may be a longer text cut to
      // the block, whatever the editor says, so it is not whole.
      {4, false, {kNotWhole}},
      {5, true, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.length);
    config.lengthOverride = true;
    config.lengthValue = c.length;
    SetStubConfig(editor, config);
    RunResult r = Fetch();
    ExpectOrderlyEnd(r);
    if (c.mayPrint && r.exitCode == 0) {
      EXPECT_TRUE(r.out == "hello" || (r.out.empty() && c.length >= 0x80000000u)) << r.out;
      EXPECT_EQ(r.err, "");
      continue;
    }
    bool known = false;
    for (const char *first : c.may) known = known || r.err.rfind(first, 0) == 0;
    EXPECT_TRUE(known) << "exit " << r.exitCode << ", standard error: " << r.err;
    ExpectFailureReport(r, r.err.substr(0, r.err.find('\n') + 1), true);
  }
  config.lengthOverride = false;
}

// Editors that cut their text to the block in ways a tool cannot see in the
// block alone: a length that is short of the text, with the text cut to what
// the editor's view of the block holds; one byte more than the length and no
// NUL; in either transfer mode. Asked again, the length never says what
// arrived, so no such text passes for the editor's text.
TEST_F(HostileEditorTest, CutTextNeverPassesForTheText) {
  const std::string tenThousand = MakeText(10000, 41);
  const struct {
    const char *what;
    std::string text;
    uint32_t length;
    StubDelivery delivery;
    std::string raw;
    bool modeZero;  // mode 1 delivers nothing, so the fetch asks again in mode 0
  } cases[] = {
      {"length 2 pages short, text cut to the view", tenThousand, 10000 - 8192, DELIVER_TEXT, "",
       false},
      {"length 2 pages short, in mode 0", tenThousand, 10000 - 8192, DELIVER_TEXT, "", true},
      {"one byte more than the length, no NUL", "abc", 3, DELIVER_RAW, "abcd", false},
      {"one byte more than the length, in mode 0", "abc", 3, DELIVER_RAW, "abcd", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    config.text = c.text;
    config.selStart = 0;
    config.selEnd = c.modeZero ? 0 : c.text.size();
    config.lengthOverride = true;
    config.lengthValue = c.length;
    for (StubGetReply &reply : config.get) {
      reply.delivery = c.delivery;
      reply.raw = c.raw;
    }
    config.get[1].answer = c.modeZero ? 0 : 1;
    SetStubConfig(editor, config);
    TakeStubRecords(editor);
    const RunResult r = Fetch();
    ExpectFailureReport(r, "Text not whole in nvfetch.exe at GetText.\n", true);
    EXPECT_NE(r.err.find("did not agree in 3 gets"), std::string::npos) << r.err;
    size_t gets = 0;
    for (const StubRecord &record : TakeStubRecords(editor))
      gets += record.message == EDM_GETTEXT && record.wParam == (c.modeZero ? 0u : 1u);
    EXPECT_EQ(gets, 3u);
  }
}

// The editor changes its editing window (another document) while a fetch
// waits for its turn: the text is measured through the window the editor
// names once the turn is the fetch's, not through the one it named before.
TEST_F(HostileEditorTest, EditingWindowIsAskedForWhenTheTextIsMeasured) {
  const std::string text = MakeText(10000, 43);
  config.text = text;
  config.selStart = 0;
  config.selEnd = text.size();  // mode 1 delivers the whole text
  config.editWindowOverride = true;  // the main window, whose length is its title's
  config.editWindowValue = WindowValue(StubMainWindow(editor));
  config.transferDelayMs = 6000;
  SetStubConfig(editor, config);
  RunResult holder, fetch;
  std::thread holding([&] { holder = Fetch(); });
  ASSERT_TRUE(AwaitArrival(EDM_GETTEXT, 0));
  const size_t asked = StubArrivals(editor, EDM_GETEDITWINDOW);
  std::thread fetching([&] { fetch = Fetch(); });
  // The change comes once the fetch has asked for the editing window, if it
  // asks before its turn, or while it is queued: the holder keeps the turn 6 s.
  AwaitArrival(EDM_GETEDITWINDOW, asked, 2500);
  StubEditorConfig changed = GetStubConfig(editor);
  changed.editWindowOverride = false;
  changed.transferDelayMs = 0;
  SetStubConfig(editor, changed);
  holding.join();
  fetching.join();
  ExpectOrderlyEnd(holder);
  EXPECT_EQ(fetch.exitCode, 0u) << fetch.err;
  EXPECT_EQ(fetch.err, "");
  EXPECT_TRUE(fetch.out == text) << fetch.out.size() << " bytes of " << text.size();
}

// A tool is killed while the editor handles its message, and nobody is
// queued: the turn dies with it. The editor answers other messages for 3 s
// inside each message, then opens the block by its name; so a put that
// arrives meanwhile is handled inside the dead one, which goes on at once
// when it is done, while the put's block may still stand. A feed started
// 0.5 s or 2 s after the kill finds the dead tool's sign, holds the name and
// lets that message run out before it makes its block: its text arrives
// whole and once, and nothing of it reaches the dead transfer.
TEST_F(HostileEditorTest, ToolKilledWithNobodyQueuedIsSeenByTheNextTool) {
  const struct {
    bool killFeed;
    DWORD startAfterMs;
  } cases[] = {{true, 500}, {false, 500}, {true, 2000}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << (c.killFeed ? "a feed" : "a fetch") << " killed, "
                                    << c.startAfterMs << " ms before the next feed");
    ExpectTheFeedAfterAKillWhole(c.killFeed, c.startAfterMs);
  }
}

// The same where the turn's name is taken by a stranger (an event of that
// name), so that no turn and no sign can be had: each tool lets a message run
// out all the same, as nothing can tell it there is none.
TEST_F(HostileEditorTest, ToolKilledWhereNoTurnCanBeHadIsWaitedOut) {
  const std::string turnName = FormatBlockName(WindowValue(StubMainWindow(editor))) + "_Turn";
  OwnedHandle stranger(CreateEventA(nullptr, TRUE, FALSE, turnName.c_str()));
  ASSERT_TRUE(stranger.Valid());
  for (bool killFeed : {true, false}) {
    SCOPED_TRACE(killFeed ? "a feed killed" : "a fetch killed");
    ExpectTheFeedAfterAKillWhole(killFeed, 500);
  }
}

// The global atom table is full (programs that leak atoms fill it), so no
// tool can leave its sign: a tool killed in its transfer is not seen. Each
// tool then lets a possible dead tool's message run out before it makes its
// block, and the next feed's text arrives whole and once. The table is the
// Wine session's own, so this case runs in a session of its own.
TEST_F(HostileEditorTest, ToolKilledWithTheAtomTableFullIsWaitedOut) {
  std::vector<ATOM> filled;
  for (;;) {
    const std::string name = "nvtools-e2e-fill-" + std::to_string(filled.size());
    const ATOM atom = GlobalAddAtomA(name.c_str());
    if (atom == 0) break;
    filled.push_back(atom);
  }
  printf("[ figure ] the atom table was full after %zu atoms of ours\n", filled.size());
  EXPECT_EQ(GlobalAddAtomA(SignName().c_str()), 0) << "the atom table is not full";
  // No sign can be left: each tool lets a possible dead tool's message run out.
  const DWORD started = GetTickCount();
  EXPECT_EQ(Feed("fed with the atom table full").exitCode, 0u);
  printf("[ figure ] a feed with the atom table full took %.1f s\n",
         (GetTickCount() - started) / 1000.0);
  EXPECT_EQ(GetStubConfig(editor).text, "fed with the atom table full");

  ExpectTheFeedAfterAKillWhole(true, 500);
  for (ATOM atom : filled) GlobalDeleteAtom(atom);
}

// A tool takes a dead tool's sign over, and gives up before the dead tool's
// message has run out (the block's name held by another process for good):
// the sign stays for the next tool, which lets that message run out in its
// turn; once it has, the sign goes with its transfer.
TEST_F(HostileEditorTest, SignTakenOverLastsUntilItsSettleHasRun) {
  const std::string dead = MakeText(1194, 48), fed = MakeText(100000, 49);
  config.text = "initial text";
  config.putModeAnswer = -1;
  config.transferDelayMs = 14000;  // inside the dead put until the third tool runs
  SetStubConfig(editor, config);
  TakeStubRecords(editor);
  const RunResult victim = KillInsideItsMessage(true, dead);
  ASSERT_TRUE(victim.killed);
  EXPECT_TRUE(SignStands()) << "a killed feed left no sign";

  HANDLE held = CreateEventA(nullptr, TRUE, FALSE,
                             FormatBlockName(WindowValue(StubMainWindow(editor))).c_str());
  ASSERT_NE(held, nullptr);
  const RunResult gaveUp = Feed("given up", kQueueTimeoutMs);
  CloseHandle(held);
  ExpectBusyBlockReport(gaveUp, true, FormatBlockName(WindowValue(StubMainWindow(editor))));
  EXPECT_TRUE(SignStands()) << "a tool that gave up before its settle took the sign with it";

  const DWORD started = GetTickCount();
  const RunResult next = Feed(fed, kQueueTimeoutMs);
  const DWORD took = GetTickCount() - started;
  printf("[ figure ] the feed after the one that gave up took %.1f s\n", took / 1000.0);
  EXPECT_EQ(next.exitCode, 0u) << next.out;
  EXPECT_GE(took, 9900u) << "the dead tool's message was not let run out";
  ExpectTakenOnceAndHeld(fed, dead);
  EXPECT_FALSE(SignStands()) << "the sign outlived the settle that used it up";
}

// Another program keeps an atom of the sign's name: without the proof that
// a tool of ours left it, it is no sign. Transfers on the window neither wait
// for it nor delete it; a tool's own sign beside it comes and goes.
TEST_F(HostileEditorTest, ForeignAtomOfTheSignsNameIsLeftAlone) {
  config.putModeAnswer = -1;  // mode 0: each put replaces the whole text
  SetStubConfig(editor, config);
  const ATOM foreign = GlobalAddAtomA(SignName().c_str());
  ASSERT_NE(foreign, 0);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const std::string fed = "fed beside a foreign atom " + std::to_string(round);
    const DWORD started = GetTickCount();
    const RunResult r = Feed(fed);
    const DWORD took = GetTickCount() - started;
    EXPECT_EQ(r.exitCode, 0u) << r.out;
    EXPECT_EQ(GetStubConfig(editor).text, fed);
    EXPECT_LT(took, 8000u) << "the feed let a message run out for a foreign atom";
    EXPECT_EQ(GlobalFindAtomA(SignName().c_str()), foreign) << "the foreign atom was deleted";
    EXPECT_EQ(GlobalFindAtomA(ProofName(foreign).c_str()), 0) << "a tool's proof was left";
  }
  GlobalDeleteAtom(foreign);
}

// Ctrl+C while the editor handles a tool's message (Ctrl+Break takes the same
// way through the tools; Wine passes no Ctrl+Break on to them): the tool
// ends with exit status 1 and a report of what may have happened (a put may
// or may not have been taken; a get wrote nothing out), never with the
// status of success. It leaves its sign, as a killed tool does, and the next
// feed lets the message run out: its text arrives whole and once.
TEST_F(HostileEditorTest, StoppedToolSaysSoAndTheNextToolWaitsItOut) {
  // This process shares its console with the tools, and lets a stop pass.
  struct PassStops {
    static BOOL WINAPI Pass(DWORD) { return TRUE; }
    PassStops() { SetConsoleCtrlHandler(Pass, TRUE); }
    ~PassStops() { SetConsoleCtrlHandler(Pass, FALSE); }
  } passStops;
  const std::string dead = MakeText(1194, 50), fed = MakeText(32 << 20, 51);
  for (bool feed : {true, false}) {
    SCOPED_TRACE(feed ? "in a put" : "in a get");
    config.text = "initial text";
    config.selStart = 0;
    config.selEnd = config.text.size();
    config.putModeAnswer = -1;
    config.transferDelayMs = 3000;
    SetStubConfig(editor, config);
    TakeStubRecords(editor);
    const UINT message = feed ? EDM_PUTTEXT : EDM_GETTEXT;
    const size_t before = StubArrivals(editor, message);
    RunResult stopped;
    std::thread running([&] { stopped = feed ? Feed(dead) : Fetch(); });
    const bool arrived = AwaitArrival(message, before, 20000);
    if (arrived) GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    running.join();
    ASSERT_TRUE(arrived);
    const std::string tool = feed ? "nvfeed" : "nvfetch";
    const std::string where = feed ? "PutText" : "GetText";
    ExpectFailureReport(stopped, "Stopped in " + tool + ".exe at " + where + ".\n", !feed);
    const std::string &report = feed ? stopped.out : stopped.err;
    const char *said = feed ? "the editor may or may not have taken it" : "none of it was written out";
    EXPECT_NE(report.find(said), std::string::npos) << report;

    const RunResult next = Feed(fed, kQueueTimeoutMs);
    EXPECT_EQ(next.exitCode, 0u) << next.out;
    ExpectTakenOnceAndHeld(fed, dead);
  }
}

// Editors whose text changes around a get, and that cut it to the block:
// bytes inserted at its start as the get arrives, some of them gone again
// before the next question; the text cut to the block itself (its size known
// to the editor), to the block's pages, or where a character ends, never
// splitting one. However long the text is when measured again, what arrived
// cut is no text the editor held: a fetch prints the text as it stands once
// it stays still, or says that it did not come whole.
TEST_F(HostileEditorTest, TextChangedAroundAGetIsNeverTakenCut) {
  const uint32_t kBlockPastLength = 1 + kGetSpareBytes;  // a get block's NUL and spare bytes
  std::string doubleByte;
  while (doubleByte.size() < 10000) doubleByte += "\x82\xa0\x8a\xbf";  // two characters of 932
  const struct {
    const char *what;
    std::string text;
    std::string insert;
    size_t drop;
    int changes;          // how many gets find the text changed
    bool toBlock;         // cut to the block itself, else to its pages
    bool wholeCharacters;
    uint32_t length;      // the editor's length answer; 0: its text's
  } cases[] = {
      {"1 KB, 2 bytes inserted, 1 gone, cut to the block", MakeText(1024, 60), "ab", 1, 1, true,
       false, 0},
      {"100 KB, 2 bytes inserted, 1 gone, cut to the block", MakeText(100000, 61), "ab", 1, 1,
       true, false, 0},
      {"4,093 B, 3 bytes inserted, 1 gone, cut to its pages", MakeText(4093, 62), "abc", 1, 1,
       false, false, 0},
      {"1 KB, 3 bytes inserted, 3 gone, cut to the block", MakeText(1024, 63), "abc", 3, 1, true,
       false, 0},
      {"changed at every get", MakeText(1024, 64), "ab", 1, 3, true, false, 0},
      // A length of one page's block, short of a text of double-byte
      // characters, cut where a character ends.
      {"one-page block, cut where a character ends", doubleByte, "", 0, 0, true, true,
       4096 - kBlockPastLength},
      {"one-page block, cut to it", doubleByte, "", 0, 0, true, false, 4096 - kBlockPastLength},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    config.text = c.text;
    config.selStart = config.selEnd = 0;  // no selection: mode 0, the whole text
    config.insertOnGet = c.insert;
    config.dropAfterGet = c.drop;
    config.changeGets = c.changes;
    config.blockPastLength = c.toBlock ? kBlockPastLength : 0;
    config.cutWholeCharacters = c.wholeCharacters;
    config.lengthOverride = c.length != 0;
    config.lengthValue = c.length;
    SetStubConfig(editor, config);
    // The text as it stands once it stays still.
    std::string still = c.text;
    for (int i = 0; i < c.changes; ++i) still = (c.insert + still).substr(c.drop);
    const RunResult r = Fetch();
    if (c.changes >= 3 || c.length != 0) {
      ExpectFailureReport(r, "Text not whole in nvfetch.exe at GetText.\n", true);
      continue;
    }
    EXPECT_EQ(r.exitCode, 0u) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out == still) << r.out.size() << " bytes of " << still.size()
                                << "; begins " << r.out.substr(0, 8);
  }
}

// The editing window that the editor names belongs to a third process: its
// length has nothing to do with the text the editor writes.
TEST_F(HostileEditorTest, EditWindowOfAnotherProcess) {
  const std::string stub = StubEditorPath();
  // The other process's main window stands in for any foreign window; it
  // answers WM_GETTEXTLENGTH with its title's length (2).
  HANDLE out = nullptr, outParent = nullptr;
  SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
  ASSERT_TRUE(CreatePipe(&outParent, &out, &sa, 0));
  SetHandleInformation(outParent, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = out;
  PROCESS_INFORMATION pi = {};
  std::string commandLine = "\"" + stub + "\" --title=ab --exit-after=30";
  if (!CreateProcessA(stub.c_str(), &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &si, &pi))
    GTEST_SKIP() << "no stand-in editor program beside the tests: " << stub;
  CloseHandle(out);
  char line[32] = {0};
  DWORD n = 0;
  ReadFile(outParent, line, sizeof line - 1, &n, nullptr);
  const uint32_t foreign = static_cast<uint32_t>(strtoul(line, nullptr, 10));
  ASSERT_NE(foreign, 0u);

  config.text = std::string(10000, 'z');
  config.selStart = 0;
  config.selEnd = config.text.size();
  config.editWindowOverride = true;
  config.editWindowValue = foreign;
  SetStubConfig(editor, config);
  // The length is the other window's, far short of the text: the editor's
  // text overruns every block it is given, and the fetch says so.
  ExpectFailureReport(Fetch(), "Text not whole in nvfetch.exe at GetText.\n", true);

  TerminateProcess(pi.hProcess, 0);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  CloseHandle(outParent);
}

// The editor's main window is destroyed while it handles each of the editor
// messages in turn: after it has done its part, or at once, doing nothing
// more (an editor closed or ended in the middle). A transfer that comes to a
// window that has gone says so, as for a wrong window; a get the editor
// finished before it went is whole; a put whose window went may or may not
// have been taken, and the feed says just that.
TEST_F(HostileEditorTest, WindowDestroyedInsideAMessage) {
  enum End { GONE, WHOLE, PUT_UNKNOWN };
  const struct {
    UINT message;
    bool vanish;  // destroyed as the message arrives, nothing handled
    bool feed;
    End end;
    bool taken;  // the feed's text reached the editor
  } cases[] = {
      {EDM_GETEDITWINDOW, false, false, GONE, false},
      {EDM_GETEDITWINDOW, true, false, GONE, false},
      {EDM_GETTEXT, false, false, WHOLE, false},
      {EDM_GETTEXT, true, false, GONE, false},
      {EDM_QUERYPUTMODE, false, true, GONE, false},
      {EDM_QUERYPUTMODE, true, true, GONE, false},
      {EDM_PUTTEXT, false, true, PUT_UNKNOWN, true},
      {EDM_PUTTEXT, true, true, PUT_UNKNOWN, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.message << (c.vanish ? " vanishing" : " after its part"));
    StopStubEditor(editor);
    config.destroyOnMessage = c.vanish ? 0 : c.message;
    config.vanishOnMessage = c.vanish ? c.message : 0;
    editor = StartStubEditor(config);
    const std::string handle = Handle();
    RunResult r = c.feed ? Feed("text") : Fetch();
    switch (c.end) {
      case GONE:
        ExpectWindowHandleErrorAlone(r);
        break;
      case WHOLE:
        EXPECT_EQ(r.exitCode, 0u);
        EXPECT_EQ(r.out, "hello");
        EXPECT_EQ(r.err, "");
        break;
      case PUT_UNKNOWN:
        ExpectFailureReport(r, "Window closed in nvfeed.exe at PutText.\n", false);
        EXPECT_NE(r.out.find("The editor window " + handle +
                             " closed while it handled the text; the editor may or may not "
                             "have taken it."),
                  std::string::npos)
            << r.out;
        break;
    }
    if (c.feed) {
      EXPECT_EQ(GetStubConfig(editor).text, c.taken ? "text" : "hello");
    }
  }
  config.destroyOnMessage = config.vanishOnMessage = 0;
}

/// Takes the editor's block name as a mapping of `size` bytes, filled with
/// 'G' where it can be written, as another holder would.
HANDLE HoldBlockName(HWND main, DWORD protection, DWORD size) {
  const std::string name = FormatBlockName(WindowValue(main));
  HANDLE held =
      CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, protection, 0, size, name.c_str());
  if (held != nullptr && protection == PAGE_READWRITE) {
    void *view = MapViewOfFile(held, FILE_MAP_WRITE, 0, 0, 0);
    if (view != nullptr) {
      memset(view, 'G', size);
      UnmapViewOfFile(view);
    }
  }
  return held;
}

// Someone else holds a block of the name for a moment: a small one, a large
// one, a read-only one. The tools wait until it is let go and then make a
// block of their own, so the transfer is whole and nothing of the other
// block is read or overwritten.
TEST_F(HostileEditorTest, BusyBlockNameIsWaitedFor) {
  const DWORD holdMs = 700;
  const DWORD protections[] = {PAGE_READWRITE, PAGE_READONLY};
  const DWORD sizes[] = {1, 4096, 1 << 20};
  for (DWORD protection : protections) {
    for (DWORD size : sizes) {
      SCOPED_TRACE(testing::Message() << "protection " << protection << ", size " << size);
      SetStubConfig(editor, config);
      TakeStubRecords(editor);
      for (bool feed : {false, true}) {
        SCOPED_TRACE(feed ? "feed" : "fetch");
        HANDLE held = HoldBlockName(StubMainWindow(editor), protection, size);
        ASSERT_NE(held, nullptr);
        std::thread release([held, holdMs] {
          Sleep(holdMs);
          CloseHandle(held);
        });
        const DWORD started = GetTickCount();
        const RunResult r = feed ? Feed("new text") : Fetch();
        const DWORD took = GetTickCount() - started;
        release.join();
        ExpectOrderlyEnd(r);
        EXPECT_EQ(r.exitCode, 0u);
        EXPECT_EQ(r.out, feed ? "" : "hello");
        EXPECT_GE(took, holdMs - 100) << "the tool did not wait for the block";
      }
      EXPECT_EQ(GetStubConfig(editor).text, "new text");
      for (const StubRecord &record : TakeStubRecords(editor)) {
        if (record.message == EDM_PUTTEXT) {
          EXPECT_EQ(record.received, "new text");
        }
      }
    }
  }
}


// A holder that never lets go: the transfer is given up after 10 seconds,
// and that is a failure said as one, never an empty text. A fetch whose
// mode-1 transfer was given up does not go on to mode 0, whose whole text
// would be the wrong bytes for a selection. The holder may be a block, or an
// object of another kind that takes the name (an event), which no block of
// that name can be made beside.
TEST_F(HostileEditorTest, BlockNameHeldForGoodIsGivenUpWithAReport) {
  config.text = "a whole text with a selection";
  config.selStart = 2;
  config.selEnd = 7;
  SetStubConfig(editor, config);
  const std::string blockName = FormatBlockName(WindowValue(StubMainWindow(editor)));
  for (bool event : {false, true}) {
    SCOPED_TRACE(event ? "an event holds the name" : "a block holds the name");
    HANDLE held = event ? CreateEventA(nullptr, TRUE, FALSE, blockName.c_str())
                        : HoldBlockName(StubMainWindow(editor), PAGE_READWRITE, 4096);
    ASSERT_NE(held, nullptr);
    for (bool feed : {false, true}) {
      SCOPED_TRACE(feed ? "feed" : "fetch");
      if (event && !feed) continue;  // one tool is enough to show it
      ExpectGivenUpAfterTenSeconds(feed);
    }
    EXPECT_EQ(GetStubConfig(editor).text, "a whole text with a selection");
    CloseHandle(held);
  }
  // Once the name is let go the same tools work again.
  EXPECT_EQ(Fetch().out, "whole");
}

// Two tools on one window use one block name and so take turns. The editor
// takes its time over each transfer and answers the other tool's questions
// meanwhile, so the second tool always finds the first one's block.

// A fetch and a feed at once: the fetch prints the editor's text, the feed
// delivers its input.
TEST_F(HostileEditorTest, FetchAndFeedAtOnceTakeTurns) {
  const std::string fed = MakeText(200000, 7);
  config.text = fed;
  config.selStart = 0;
  config.selEnd = fed.size();
  config.putModeAnswer = -1;  // mode 0: replace the whole text, so it stays `fed`
  config.transferDelayMs = 500;
  SetStubConfig(editor, config);
  TakeStubRecords(editor);

  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    RunResult fetchResult, feedResult;
    std::thread fetcher([&] { fetchResult = Fetch(); });
    std::thread feeder([&] { feedResult = Feed(fed); });
    fetcher.join();
    feeder.join();
    ExpectTextOrNothing(fetchResult, fed);
    EXPECT_TRUE(fetchResult.out == fed) << fetchResult.out.size() << " bytes";
    ExpectOrderlyEnd(feedResult);
    EXPECT_EQ(feedResult.exitCode, 0u);
    int puts = 0;
    for (const StubRecord &record : TakeStubRecords(editor)) {
      if (record.message != EDM_PUTTEXT) continue;
      ++puts;
      EXPECT_TRUE(record.received == fed);
    }
    EXPECT_EQ(puts, 1);
  }
  EXPECT_EQ(GetStubConfig(editor).text, fed);
}

// Two feeds at once: both texts arrive, one after the other.
TEST_F(HostileEditorTest, TwoFeedsAtOnceBothArrive) {
  const std::string first = MakeText(100000, 1), second = MakeText(100000, 2);
  config.text.clear();
  config.selStart = config.selEnd = 0;
  config.putModeAnswer = 0;  // mode 1: replace the (empty) selection, so the texts add up
  config.transferDelayMs = 500;

  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    SetStubConfig(editor, config);
    TakeStubRecords(editor);
    RunResult a, b;
    std::thread one([&] { a = Feed(first); });
    std::thread two([&] { b = Feed(second); });
    one.join();
    two.join();
    for (const RunResult *r : {&a, &b}) {
      ExpectOrderlyEnd(*r);
      EXPECT_EQ(r->exitCode, 0u);
      EXPECT_EQ(r->out, "");
    }
    std::vector<std::string> received;
    for (const StubRecord &record : TakeStubRecords(editor))
      if (record.message == EDM_PUTTEXT) received.push_back(record.received);
    ASSERT_EQ(received.size(), 2u) << "only one text arrived";
    EXPECT_TRUE((received[0] == first && received[1] == second) ||
                (received[0] == second && received[1] == first));
    const std::string text = GetStubConfig(editor).text;
    EXPECT_TRUE(text == first + second || text == second + first) << text.size() << " bytes";
  }
}


// Many tools on one window at once, as a user's scripts start them: ten
// feeds and ten fetches, on an editor that takes 0.7 s over each transfer
// and answers the others' questions meanwhile. They queue for their turns,
// so every feed is delivered whole, and every fetch prints a whole text that
// the editor held at some moment, however long the queue.
TEST_F(HostileEditorTest, StormOfFeedsAndFetchesAllArrive) {
  const int kTools = 10;
  std::vector<std::string> fed;
  for (int i = 0; i < kTools; ++i) fed.push_back(MakeText(i % 2 ? 8u << 20 : 1024, 100 + i));
  const std::string initial = MakeText(4096, 99);
  config.text = initial;
  config.selStart = config.selEnd = 0;  // no selection: a fetch prints the whole text
  config.putModeAnswer = -1;            // mode 0: each put replaces the whole text
  config.transferDelayMs = 700;
  SetStubConfig(editor, config);
  TakeStubRecords(editor);

  std::vector<RunResult> feeds(kTools), fetches(kTools);
  std::vector<std::thread> tools;
  for (int i = 0; i < kTools; ++i) {
    tools.emplace_back([&, i] { feeds[i] = Feed(fed[i], kQueueTimeoutMs); });
    tools.emplace_back([&, i] { fetches[i] = Fetch(kQueueTimeoutMs); });
  }
  for (std::thread &t : tools) t.join();

  for (int i = 0; i < kTools; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(feeds[i].timedOut);
    EXPECT_EQ(feeds[i].exitCode, 0u) << feeds[i].out;
    EXPECT_EQ(feeds[i].out + feeds[i].err, "");
    EXPECT_FALSE(fetches[i].timedOut);
    EXPECT_EQ(fetches[i].exitCode, 0u) << fetches[i].out.substr(0, 200);
    EXPECT_EQ(fetches[i].err, "");
    bool held = fetches[i].out == initial;
    for (const std::string &text : fed) held = held || fetches[i].out == text;
    EXPECT_TRUE(held) << "fetch printed " << fetches[i].out.size() << " bytes of no text held";
  }
  std::vector<int> arrived(kTools, 0);
  for (const StubRecord &record : TakeStubRecords(editor)) {
    if (record.message != EDM_PUTTEXT) continue;
    for (int i = 0; i < kTools; ++i)
      if (record.received == fed[i]) ++arrived[i];
  }
  for (int i = 0; i < kTools; ++i) EXPECT_EQ(arrived[i], 1) << "feed " << i;
}

// Fetches of a selection, all at once, on an editor slow enough that the
// last in line waits longer than any one holder keeps the block: each one
// prints the selection, never the whole text.
TEST_F(HostileEditorTest, SelectionFetchesAtOnceEachPrintTheSelection) {
  const int kTools = 8;
  config.text = MakeText(16u << 20, 5);
  config.text.replace(1000, 5, "SELEC");
  config.selStart = 1000;
  config.selEnd = 1005;
  config.transferDelayMs = 1500;
  SetStubConfig(editor, config);
  TakeStubRecords(editor);

  std::vector<RunResult> fetches(kTools);
  std::vector<std::thread> tools;
  for (int i = 0; i < kTools; ++i) {
    tools.emplace_back([&, i] { fetches[i] = Fetch(kQueueTimeoutMs); });
  }
  for (std::thread &t : tools) t.join();
  for (int i = 0; i < kTools; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(fetches[i].exitCode, 0u);
    EXPECT_EQ(fetches[i].err, "");
    EXPECT_EQ(fetches[i].out, "SELEC") << fetches[i].out.size() << " bytes";
  }
  for (const StubRecord &record : TakeStubRecords(editor)) {
    if (record.message == EDM_GETTEXT) {
      EXPECT_EQ(record.wParam, 1u) << "mode 0 was asked";
    }
  }
}

// A fetch whose reader is paused (`nvfetch | more`) holds nothing that other
// tools wait for: on the NT family the text goes out from a view of the
// block, whose name is free by then; on the 95 family, which may keep the
// name while a view is mapped, from a copy. Either way a feed to the same
// window is delivered at once, and the fetch prints its text whole.
TEST_F(HostileEditorTest, SlowReaderOfAFetchKeepsNoFeedWaiting) {
  config.text = MakeText(4u << 20, 11);
  config.selStart = config.selEnd = 0;
  config.putModeAnswer = -1;
  const std::string fetched = config.text;
  const DWORD kReaderPausedMs = 8000;
  for (Platform platform : {NT, WIN98, WIN95}) {
    SCOPED_TRACE(PlatformName(platform));
    SetStubConfig(editor, config);
    TakeStubRecords(editor);
    const size_t getsBefore = StubArrivals(editor, EDM_GETTEXT);
    RunResult fetchResult;
    std::thread fetcher([&] {
      RunPlan plan;
      plan.exe = ToolPathFor("nvfetch", platform);
      plan.args = "/w=" + Handle();
      plan.outReadDelayMs = kReaderPausedMs;
      fetchResult = RunProgram(plan);
    });
    // Until the fetch has its text, and is blocked writing it out.
    AwaitArrival(EDM_GETTEXT, getsBefore, 10000);
    Sleep(1000);
    const DWORD started = GetTickCount();
    const RunResult feedResult = Feed("fed while the fetch writes");
    const DWORD took = GetTickCount() - started;
    fetcher.join();

    EXPECT_EQ(feedResult.exitCode, 0u) << feedResult.out;
    EXPECT_EQ(GetStubConfig(editor).text, "fed while the fetch writes");
    printf("[ figure ] %s: a feed took %.1f s while a fetch's reader was paused for %.0f s\n",
           PlatformName(platform), took / 1000.0, kReaderPausedMs / 1000.0);
    EXPECT_LT(took, kReaderPausedMs / 2) << "the feed waited for the fetch's reader";
    EXPECT_EQ(fetchResult.exitCode, 0u);
    EXPECT_TRUE(fetchResult.out == fetched) << fetchResult.out.size() << " bytes";
  }
}

// ---------------------------------------------------------------------------
// Waits that must end, and tools that die in the middle of a transfer.

// Another process owns the queue's mutex and never lets it go, and nothing
// holds the block's name: that is no transfer under way, so each tool gives
// up after 10 s with the busy-block report. An object of another kind under
// the queue's name leaves the tools to go without a queue, and they work.
TEST_F(HostileEditorTest, ForeignHolderOfTheQueueName) {
  const std::string turnName = FormatBlockName(WindowValue(StubMainWindow(editor))) + "_Turn";
  HANDLE mutex = CreateMutexA(nullptr, TRUE, turnName.c_str());
  ASSERT_NE(mutex, nullptr);
  for (bool feed : {false, true}) {
    SCOPED_TRACE(feed ? "feed" : "fetch");
    double used = -1;
    ExpectGivenUpAfterTenSeconds(feed, &used);
    printf("[ figure ] a %s queued behind a foreign holder: %.2f s of processor time over 1.5 s\n",
           feed ? "feed" : "fetch", used);
    ASSERT_GE(used, 0.0) << "the tool's /proc entry was not found";
    EXPECT_LT(used, 0.2);
  }
  ReleaseMutex(mutex);
  CloseHandle(mutex);
  EXPECT_EQ(GetStubConfig(editor).text, "hello");

  // Without a turn, each tool lets a possible dead tool's message run out.
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, turnName.c_str());
  ASSERT_NE(event, nullptr);
  DWORD started = GetTickCount();
  EXPECT_EQ(Feed("fed beside an event").exitCode, 0u);
  printf("[ figure ] a feed with the queue's name taken took %.1f s\n",
         (GetTickCount() - started) / 1000.0);
  started = GetTickCount();
  const RunResult fetched = Fetch();
  printf("[ figure ] a fetch with the queue's name taken took %.1f s\n",
         (GetTickCount() - started) / 1000.0);
  EXPECT_EQ(fetched.exitCode, 0u);
  EXPECT_EQ(fetched.out, "fed beside an event");
  CloseHandle(event);
}

// A tool is killed while the editor handles its message, and two feeds are
// queued behind it. The editor answers other messages for 3 s inside that
// message, then is busy for 2 s, and only then opens the block by its name:
// a block of the next transfer, had it been made by then. Each live feed
// ends with its text taken exactly once, or with a report; never with exit
// status 0 and its text lost or taken twice.
TEST_F(HostileEditorTest, ToolKilledMidTransferCostsNoOtherToolItsText) {
  const std::string first = MakeText(50000, 31), second = MakeText(50000, 32);
  for (bool killFeed : {false, true}) {
    SCOPED_TRACE(killFeed ? "a feed is killed" : "a fetch is killed");
    config.text = "initial text";
    config.selStart = config.selEnd = config.text.size();
    config.putModeAnswer = 0;  // mode 1: each put replaces the (empty) selection, so texts add up
    config.transferDelayMs = 3000;
    config.transferBusyMs = 2000;
    SetStubConfig(editor, config);
    TakeStubRecords(editor);
    const UINT victimMessage = killFeed ? EDM_PUTTEXT : EDM_GETTEXT;
    const size_t arrivedBefore = StubArrivals(editor, victimMessage);

    std::atomic<bool> queued(false);
    std::atomic<DWORD> queuedAt(0);
    RunResult victim;
    std::thread victimRun([&] {
      RunPlan plan;
      plan.exe = ToolPath(killFeed ? "nvfeed" : "nvfetch");
      plan.args = "/w=" + Handle();
      if (killFeed) {
        plan.input = INPUT_PIPE;
        plan.inputBytes = "dead";
      }
      plan.killWhen = [&] { return queued && GetTickCount() - queuedAt > 800; };
      victim = RunProgram(plan);
    });
    ASSERT_TRUE(AwaitArrival(victimMessage, arrivedBefore)) << "the victim never sent";

    RunResult one, two;
    std::thread feedOne([&] { one = Feed(first, kQueueTimeoutMs); });
    Sleep(200);
    std::thread feedTwo([&] { two = Feed(second, kQueueTimeoutMs); });
    queuedAt = GetTickCount();
    queued = true;
    const DWORD started = GetTickCount();
    victimRun.join();
    feedOne.join();
    feedTwo.join();
    printf("[ figure ] both feeds ended %.1f s after the victim was queued behind\n",
           (GetTickCount() - started) / 1000.0);
    EXPECT_TRUE(victim.killed);

    // What the editor took, put by put: each live feed's text, and perhaps
    // the dead feed's, whole. Anything else (a part of another's text, the
    // empty text) is damage, which only a feed that ended with a report may
    // have suffered. A put that found no block took nothing.
    int tookFirst = 0, tookSecond = 0, damaged = 0;
    for (const StubRecord &record : TakeStubRecords(editor)) {
      if (record.message != EDM_PUTTEXT || !record.blockOpened) continue;
      tookFirst += record.received == first;
      tookSecond += record.received == second;
      damaged += record.received != first && record.received != second &&
                 record.received != "dead";
    }
    const struct {
      const RunResult *r;
      int took;
      const char *which;
    } feeds[] = {{&one, tookFirst, "feed 1"}, {&two, tookSecond, "feed 2"}};
    bool reported = false;
    for (const auto &f : feeds) {
      SCOPED_TRACE(f.which);
      EXPECT_FALSE(f.r->timedOut);
      if (f.r->exitCode == 0) {
        EXPECT_EQ(f.r->out + f.r->err, "");
        EXPECT_EQ(f.took, 1) << "exit status 0, and the text was taken " << f.took << " times";
      } else {
        EXPECT_EQ(f.r->exitCode, 1u);
        EXPECT_NE(f.r->out.find(" in nvfeed.exe at "), std::string::npos) << f.r->out;
        reported = true;
      }
    }
    EXPECT_TRUE(damaged == 0 || reported) << damaged << " puts took bytes of no whole text";
  }
  config.transferDelayMs = config.transferBusyMs = 0;
}

// The window closes while tools queue for it, and while a feed still reads
// its input: each of them says so, as for a wrong window, and moves nothing;
// the feed whose put the window closed in says that its text may have gone.
TEST_F(HostileEditorTest, WindowClosedWhileToolsWaitIsSaid) {
  config.transferDelayMs = 3000;  // time for the others to start and queue
  config.destroyAfterMessage = EDM_PUTTEXT;
  SetStubConfig(editor, config);
  TakeStubRecords(editor);
  RunResult holder, fetch, feed;
  std::thread holding([&] { holder = Feed("taken before the close"); });
  ASSERT_TRUE(AwaitArrival(EDM_PUTTEXT, 0));
  ASSERT_EQ(StubArrivals(editor, EDM_PUTTEXT), 1u);
  std::thread fetching([&] { fetch = Fetch(); });
  std::thread feeding([&] { feed = Feed("never taken"); });
  holding.join();
  fetching.join();
  feeding.join();
  EXPECT_FALSE(IsWindow(StubMainWindow(editor)));
  // The holder's text was taken, but its window went before the answer: from
  // outside that cannot be told from a window that went before taking it.
  ExpectFailureReport(holder, "Window closed in nvfeed.exe at PutText.\n", false);
  ExpectWindowHandleErrorAlone(fetch);
  ExpectWindowHandleErrorAlone(feed);
  EXPECT_EQ(GetStubConfig(editor).text, "taken before the close");
  for (const StubRecord &record : TakeStubRecords(editor)) {
    EXPECT_NE(record.received, "never taken");
  }
}

TEST_F(HostileEditorTest, WindowClosedWhileAFeedReadsIsSaid) {
  RunResult r;
  std::thread feeding([&] {
    RunPlan plan;
    plan.exe = ToolPath("nvfeed");
    plan.args = "/w=" + Handle();
    plan.input = INPUT_PIPE;
    plan.inputPieces = {"read before ", "and after the close"};
    plan.pauseMs = 1500;
    r = RunProgram(plan);
  });
  Sleep(500);
  PostMessageA(StubMainWindow(editor), WM_CLOSE, 0, 0);
  feeding.join();
  ExpectWindowHandleErrorAlone(r);
  for (const StubRecord &record : TakeStubRecords(editor)) {
    EXPECT_NE(record.message, static_cast<UINT>(EDM_PUTTEXT));
  }
}

// The editor's settings are set by its own thread. One held in a message
// (here 14 s inside a fetch's get, answering nothing) keeps SetStubConfig
// 10 s and no longer: the self-test then starts a fresh editor rather than
// wait for ever on one that a hung tool holds.
TEST_F(HostileEditorTest, SettingsOfAHeldEditorAreGivenUpAfter10s) {
  config.transferBusyMs = 14000;
  SetStubConfig(editor, config);
  RunResult fetch;
  std::thread fetching([&] { fetch = Fetch(); });
  ASSERT_TRUE(AwaitArrival(EDM_GETTEXT, 0));
  config.transferBusyMs = 0;
  const DWORD started = GetTickCount();
  EXPECT_FALSE(SetStubConfig(editor, config));
  const DWORD took = GetTickCount() - started;
  printf("[ figure ] the settings of an editor held in a message were given up after %.1f s\n",
         took / 1000.0);
  EXPECT_GE(took, 9900u);
  EXPECT_LT(took, 12000u);
  fetching.join();
  ExpectOrderlyEnd(fetch);
  EXPECT_TRUE(SetStubConfig(editor, config));  // the thread is back
}

}  // namespace
