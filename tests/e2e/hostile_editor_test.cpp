// Editors that misbehave: lengths that cannot be, windows that vanish in the
// middle of a message, blocks that someone else holds, and two tools at once.
// Whatever the editor does, a tool ends in order: with the right text or with
// none, and never with an exception status.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "editor_link.h"
#include "harness.h"
#include "messages.h"
#include "stub_editor.h"
#include "text_block.h"

namespace {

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

class HostileEditorTest : public testing::Test {
 protected:
  void SetUp() override {
    config.text = "hello";
    config.selStart = 0;
    config.selEnd = 5;
    config.title = WAITING_MARKER "edit";
    editor = StartStubEditor(config);
  }
  void TearDown() override { StopStubEditor(editor); }

  std::string Handle() const { return std::to_string(WindowValue(StubMainWindow(editor))); }

  RunResult Fetch(DWORD timeoutMs = 60000) {
    RunPlan plan;
    plan.exe = ToolPath("nvfetch");
    plan.args = "/w=" + Handle();
    plan.timeoutMs = timeoutMs;
    return RunProgram(plan);
  }

  RunResult Feed(const std::string &input, DWORD timeoutMs = 60000) {
    RunPlan plan;
    plan.exe = ToolPath("nvfeed");
    plan.args = "/w=" + Handle();
    plan.input = INPUT_PIPE;
    plan.inputBytes = input;
    plan.timeoutMs = timeoutMs;
    return RunProgram(plan);
  }

  StubEditorConfig config;
  StubEditor *editor = nullptr;
};

// Lengths that no block can hold or that do not match the text. Wine passes
// the editing window's answer on; whatever reaches the tool, it prints the
// editor's text or nothing.
TEST_F(HostileEditorTest, ImpossibleTextLengths) {
  const uint32_t lengths[] = {0xFFFFFFFFu, 0x80000000u, 0xFFFFFFFEu, 0, 1, 4};
  for (uint32_t length : lengths) {
    SCOPED_TRACE(length);
    config.lengthOverride = true;
    config.lengthValue = length;
    SetStubConfig(editor, config);
    RunResult r = Fetch();
    ExpectTextOrNothing(r, "hello");
    EXPECT_EQ(r.err, "");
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
  ExpectTextOrNothing(Fetch(), config.text);

  TerminateProcess(pi.hProcess, 0);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  CloseHandle(outParent);
}

// The editor's main window is destroyed while it handles each of the editor
// messages in turn.
TEST_F(HostileEditorTest, WindowDestroyedInsideAMessage) {
  const UINT messages[] = {EDM_GETEDITWINDOW, EDM_GETTEXT, EDM_QUERYPUTMODE, EDM_PUTTEXT};
  for (UINT message : messages) {
    SCOPED_TRACE(message);
    StopStubEditor(editor);
    config.destroyOnMessage = message;
    editor = StartStubEditor(config);
    RunResult r = message == EDM_GETEDITWINDOW || message == EDM_GETTEXT ? Fetch() : Feed("text");
    ExpectTextOrNothing(r, "hello");
    EXPECT_EQ(r.err, "");
  }
  config.destroyOnMessage = 0;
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

/// The report of a transfer given up on a block name that stayed busy: exit
/// status 1, the report on standard output, nothing on standard error.
void ExpectBusyBlockReport(const RunResult &r, const char *tool, const char *where,
                           const std::string &blockName) {
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 1u);
  EXPECT_EQ(r.err, "");
  const std::string first = std::string("Busy block in ") + tool + ".exe at " + where + ".\n";
  EXPECT_EQ(r.out.substr(0, first.size()), first) << r.out;
  EXPECT_NE(r.out.find("The editor's block " + blockName + " stayed busy"), std::string::npos)
      << r.out;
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
    TakeStubRecords(editor);
    for (bool feed : {false, true}) {
      SCOPED_TRACE(feed ? "feed" : "fetch");
      if (event && !feed) continue;  // one tool is enough to show it
      const DWORD started = GetTickCount();
      const RunResult r = feed ? Feed("new text") : Fetch();
      const DWORD took = GetTickCount() - started;
      ExpectBusyBlockReport(r, feed ? "nvfeed" : "nvfetch", feed ? "PutText" : "GetText",
                            blockName);
      EXPECT_GE(took, 9900u);
      EXPECT_LT(took, 20000u);
    }
    for (const StubRecord &record : TakeStubRecords(editor)) {
      EXPECT_NE(record.message, static_cast<UINT>(EDM_PUTTEXT));
      EXPECT_NE(record.message, static_cast<UINT>(EDM_GETTEXT));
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

// A tool at the end of a long queue waits for every transfer before its own.
const DWORD kQueueTimeoutMs = 180000;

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
// tools wait for: the text goes out from a view of the block, whose name is
// free by then, so a feed to the same window is delivered at once.
TEST_F(HostileEditorTest, SlowReaderOfAFetchKeepsNoFeedWaiting) {
  config.text = MakeText(4u << 20, 11);
  config.selStart = config.selEnd = 0;
  config.putModeAnswer = -1;
  SetStubConfig(editor, config);
  TakeStubRecords(editor);
  const std::string fetched = config.text;

  const DWORD kReaderPausedMs = 15000;
  RunResult fetchResult;
  std::thread fetcher([&] {
    RunPlan plan;
    plan.exe = ToolPath("nvfetch");
    plan.args = "/w=" + Handle();
    plan.outReadDelayMs = kReaderPausedMs;
    fetchResult = RunProgram(plan);
  });
  // Until the fetch has its text, and is blocked writing it out.
  for (int tries = 0; tries < 100; ++tries) {
    Sleep(100);
    bool got = false;
    for (const StubRecord &record : TakeStubRecords(editor))
      got = got || record.message == EDM_GETTEXT;
    if (got) break;
  }
  Sleep(500);
  const DWORD started = GetTickCount();
  const RunResult feedResult = Feed("fed while the fetch writes");
  const DWORD took = GetTickCount() - started;
  fetcher.join();

  EXPECT_EQ(feedResult.exitCode, 0u) << feedResult.out;
  EXPECT_EQ(GetStubConfig(editor).text, "fed while the fetch writes");
  printf("[ figure ] a feed took %.1f s while a fetch's reader was paused for %.0f s\n",
         took / 1000.0, kReaderPausedMs / 1000.0);
  EXPECT_LT(took, kReaderPausedMs / 2) << "the feed waited for the fetch's reader";
  EXPECT_EQ(fetchResult.exitCode, 0u);
  EXPECT_TRUE(fetchResult.out == fetched) << fetchResult.out.size() << " bytes";
}

}  // namespace
