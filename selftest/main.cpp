// nvselftest: tries the tools beside it (or in /tools=FOLDER) on the Windows
// it runs on, against a stand-in editor window on a thread of its own, and
// says in plain ASCII what held. Its report tells us what a real system does
// with our named blocks, pipes, files, consoles and code pages, which no
// emulator shows.
//
//   nvselftest [/tools=FOLDER] [/quick] [/report=FILE]
//
// /quick leaves out the case that takes 10 seconds; /report=FILE writes the
// same text to FILE as well. Exit status: 0 when no case failed, 1 when one
// did, 2 when the self-test could not start.
//
// Every file it makes is in a folder of its own under the temporary folder,
// removed at the end.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "describe.h"
#include "editor_link.h"
#include "harness.h"
#include "messages.h"
#include "stub_editor.h"
#include "text_block.h"

namespace {

// ---------------------------------------------------------------------------
// Module state

const char kVersion[] = NV_VERSION;
const char kHoldSwitch[] = "/hold-block=";  // the holder role, started by the self-test itself

StubEditor *Editor = nullptr;   // the stand-in editor the cases talk to
std::string ReportText;         // everything said, for /report=FILE
bool HaveConsole = false;       // the tools can share a console of ours
unsigned Passed = 0, Failed = 0, Skipped = 0;

const std::string kMarker = WAITING_MARKER;
const std::string kWindowError = std::string(MSG_WINDOW_HANDLE_ERROR) + "\r\n";
const std::string kInputError = std::string(MSG_INPUT_TYPE_ERROR) + "\r\n";

// ---------------------------------------------------------------------------
// Saying things

void Say(const std::string &line) {
  fputs((line + "\n").c_str(), stdout);
  fflush(stdout);
  ReportText += line + "\r\n";
}

/// Why the self-test cannot start or finish, on standard error. (No printf
/// to a stream: MinGW's would import the runtime's lock functions, which the
/// oldest msvcrt.dll is not known to have.)
void Complain(const std::string &why) { fputs(("nvselftest: " + why + "\n").c_str(), stderr); }

std::string Seconds(DWORD ms) {
  char text[32];
  snprintf(text, sizeof text, "%lu.%lu s", static_cast<unsigned long>(ms / 1000),
           static_cast<unsigned long>(ms % 1000 / 100));
  return text;
}

std::string Mib(size_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

void SayHeader() {
  Say(std::string("nvselftest ") + kVersion + ": the tools tried against a stand-in editor window");
  OSVERSIONINFOA version = {};
  version.dwOSVersionInfoSize = sizeof version;
  if (GetVersionExA(&version)) {
    const char *family = version.dwPlatformId == VER_PLATFORM_WIN32_NT        ? "NT family"
                         : version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS ? "95 family"
                                                                             : "other";
    // The 95 family keeps the version in the high word of the build number.
    const DWORD build = version.dwPlatformId == VER_PLATFORM_WIN32_NT ? version.dwBuildNumber
                                                                       : LOWORD(version.dwBuildNumber);
    Say("Windows: platform " + std::to_string(version.dwPlatformId) + " (" + family +
        "), version " + std::to_string(version.dwMajorVersion) + "." +
        std::to_string(version.dwMinorVersion) + ", build " + std::to_string(build) +
        ", service pack \"" + ShowBytes(version.szCSDVersion, 128) + "\"");
  } else {
    Say("Windows: GetVersionExA failed, error " + std::to_string(GetLastError()));
  }
  Say("Code pages: ANSI " + std::to_string(GetACP()) + ", OEM " + std::to_string(GetOEMCP()) +
      ", console input " + std::to_string(GetConsoleCP()) + ", console output " +
      std::to_string(GetConsoleOutputCP()));
  // IsWow64Process came with XP SP2; the 95 family and NT 4.0 lack it.
  typedef BOOL(WINAPI * IsWow64ProcessFn)(HANDLE, BOOL *);
  const IsWow64ProcessFn isWow64 = reinterpret_cast<IsWow64ProcessFn>(
      reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "IsWow64Process")));
  BOOL wow64 = FALSE;
  if (isWow64 == nullptr)
    Say("WOW64: no (this system has no IsWow64Process)");
  else if (!isWow64(GetCurrentProcess(), &wow64))
    Say("WOW64: unknown (IsWow64Process failed, error " + std::to_string(GetLastError()) + ")");
  else
    Say(std::string("WOW64: ") + (wow64 ? "yes (a 32-bit process on 64-bit Windows)" : "no"));
  Say("Tools: " + ShowBytes(ToolDir, 260));
}

// ---------------------------------------------------------------------------
// Talking to the editor and running the tools

std::string Handle() { return std::to_string(WindowValue(StubMainWindow(Editor))); }

/// The editor as a case wants it: `text` with the selection [selStart,
/// selEnd), a waiting title, and puts that replace the whole text.
StubEditorConfig EditorWith(const std::string &text, size_t selStart = 0, size_t selEnd = 0) {
  StubEditorConfig config;
  config.text = text;
  config.selStart = selStart;
  config.selEnd = selEnd;
  config.title = kMarker + " selftest";
  config.putModeAnswer = -1;
  return config;
}

void SetEditor(const StubEditorConfig &config) {
  SetStubConfig(Editor, config);
  TakeStubRecords(Editor);
}

std::string EditorText() { return GetStubConfig(Editor).text; }

RunResult Fetch(OutputKind out = OUTPUT_PIPE, DWORD timeoutMs = 60000) {
  RunPlan plan;
  plan.exe = ToolPath("nvfetch");
  plan.args = "/w=" + Handle();
  plan.out = out;
  plan.timeoutMs = timeoutMs;
  return RunProgram(plan);
}

RunPlan FeedPlan(InputKind input, const std::string &bytes, bool nt) {
  RunPlan plan;
  plan.exe = ToolPath("nvfeed");
  plan.args = (nt ? "/nt /w=" : "/w=") + Handle();
  plan.input = input;
  plan.inputBytes = bytes;
  return plan;
}

RunResult Feed(InputKind input, const std::string &bytes, bool nt = false) {
  return RunProgram(FeedPlan(input, bytes, nt));
}

/// What differed between a run and what was expected of it; empty when
/// nothing did. Standard output of a console run is not compared.
std::string CheckRun(const RunResult &r, const std::string &out, const std::string &err,
                     DWORD exitCode = 0, bool compareOut = true) {
  std::string differs;
  auto add = [&differs](const std::string &what) {
    differs += (differs.empty() ? "" : "; ") + what;
  };
  if (r.timedOut) add("no end within its time, ended by the self-test");
  if (r.exitCode != exitCode)
    add("exit status " + std::to_string(r.exitCode) + " (expected " + std::to_string(exitCode) + ")");
  if (compareOut) {
    const std::string said = DescribeDifference(out, r.out);
    if (!said.empty()) add("standard output: " + said);
  }
  const std::string said = DescribeDifference(err, r.err);
  if (!said.empty()) add("standard error: " + said);
  return differs;
}

std::string CheckText(const char *what, const std::string &expected, const std::string &got) {
  const std::string said = DescribeDifference(expected, got);
  return said.empty() ? "" : std::string(what) + ": " + said;
}

std::string Join(const std::string &a, const std::string &b) {
  return a.empty() ? b : b.empty() ? a : a + "; " + b;
}

// ---------------------------------------------------------------------------
// Texts

/// Code-page-932 text holding every lead byte with every trail byte from
/// 0x40 to 0xFC (0x5C and 0x7C among them, which read as ASCII on their
/// own), half-width kana, and CR LF, lone CR and lone LF line ends. About
/// 23 KB, so it crosses the tools' 8 KiB pieces.
std::string Cp932Text() {
  std::string text = "cp932 \xB6\xC0\xB6\xC5 (half-width kana)\r\n";
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (lead > 0x9F && lead < 0xE0) continue;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      text += static_cast<char>(lead);
      text += static_cast<char>(trail);
    }
    text += lead % 3 == 0 ? "\r\n" : lead % 3 == 1 ? "\r" : "\n";
  }
  for (int kana = 0xA1; kana <= 0xDF; ++kana) text += static_cast<char>(kana);
  return text + "\r\nend\n";
}

// ---------------------------------------------------------------------------
// The cases. Each returns what differed, empty when it passed; SKIP says a
// case could not be tried here.

const char kSkip[] = "\x01skip:";

std::string Skip(const std::string &why) { return kSkip + why; }

std::string FetchSelection(OutputKind out) {
  const std::string text = "the whole text, with a selection in it";
  const size_t at = text.find("a selection");
  SetEditor(EditorWith(text, at, at + strlen("a selection")));
  return CheckRun(Fetch(out), "a selection", "");
}

std::string FetchSelectionToPipe() { return FetchSelection(OUTPUT_PIPE); }
std::string FetchSelectionToFile() { return FetchSelection(OUTPUT_FILE); }

std::string FetchWholeText() {
  SetEditor(EditorWith("no selection: the whole text\r\n", 5, 5));
  return CheckRun(Fetch(), "no selection: the whole text\r\n", "");
}

std::string FetchCp932(OutputKind out) {
  const std::string text = Cp932Text();
  SetEditor(EditorWith(text, 0, text.size()));
  return CheckRun(Fetch(out), text, "");
}

std::string FetchCp932ToPipe() { return FetchCp932(OUTPUT_PIPE); }
std::string FetchCp932ToFile() { return FetchCp932(OUTPUT_FILE); }

std::string FetchCp932ToConsole() {
  if (!HaveConsole) return Skip("no console to show it on");
  const std::string text = Cp932Text();
  SetEditor(EditorWith(text, 0, text.size()));
  Say("---- nvfetch writes the code-page-932 text to this console ----");
  const RunResult r = Fetch(OUTPUT_CONSOLE);
  Say("");
  Say("---- end of nvfetch's text ----");
  return CheckRun(r, "", "", 0, false);
}

/// A feed delivered: the editor's text is the input, and the run was quiet.
std::string FeedDelivers(InputKind input, bool nt, DWORD pauseMs) {
  const std::string text = Cp932Text() + MakeText(100000, 3);
  SetEditor(EditorWith("before"));
  RunPlan plan = FeedPlan(input, "", nt);
  if (pauseMs == 0) {
    plan.inputBytes = text;
  } else {  // a slow writer: pieces of uneven size, a pause between each
    for (size_t at = 0, n = 1; at < text.size(); at += n, n = n * 7 + 1000)
      plan.inputPieces.push_back(text.substr(at, n));
    plan.pauseMs = pauseMs;
  }
  const std::string said = CheckRun(RunProgram(plan), "", "");  // before the text is read
  return Join(said, CheckText("the editor's text", text, EditorText()));
}

std::string FeedFromPipe() { return FeedDelivers(INPUT_PIPE, false, 0); }
std::string FeedFromSlowPipe() { return FeedDelivers(INPUT_PIPE, false, 300); }
std::string FeedFromFile() { return FeedDelivers(INPUT_FILE, false, 0); }
std::string FeedNtFromPipe() { return FeedDelivers(INPUT_PIPE, true, 0); }
std::string FeedNtFromSlowPipe() { return FeedDelivers(INPUT_PIPE, true, 300); }
std::string FeedNtFromFile() { return FeedDelivers(INPUT_FILE, true, 0); }

/// A feed that must leave the editor's text as it was and say nothing.
std::string FeedDeliversNothing(const StubEditorConfig &config, const std::string &input) {
  SetEditor(config);
  const std::string said = CheckRun(Feed(INPUT_PIPE, input), "", "");
  std::string put;
  for (const StubRecord &record : TakeStubRecords(Editor))
    if (record.message == EDM_PUTTEXT) put = "the editor was handed a text";
  return Join(Join(said, put), CheckText("the editor's text", config.text, EditorText()));
}

std::string FeedRefusedWithoutMarker() {
  StubEditorConfig config = EditorWith("kept");
  config.title = "selftest, not waiting";
  return FeedDeliversNothing(config, "not wanted");
}

std::string FeedEmptyInput() { return FeedDeliversNothing(EditorWith("kept"), ""); }

std::string WrongWindow() {
  SetEditor(EditorWith("text"));
  // A window that is there but is no editor main window: the editing window.
  const std::string wrong = "/w=" + std::to_string(WindowValue(StubEditWindow(Editor)));
  RunPlan fetch;
  fetch.exe = ToolPath("nvfetch");
  fetch.args = wrong;
  RunPlan feed = FeedPlan(INPUT_PIPE, "text", false);
  feed.args = wrong;
  const std::string fetchSaid = CheckRun(RunProgram(fetch), "", kWindowError);
  const std::string feedSaid = CheckRun(RunProgram(feed), "", kWindowError);
  return Join(fetchSaid.empty() ? "" : "nvfetch: " + fetchSaid,
              feedSaid.empty() ? "" : "nvfeed: " + feedSaid);
}

std::string ConsoleAsInput() {
  if (!HaveConsole) return Skip("no console to give as input");
  SetEditor(EditorWith("kept"));
  const RunResult r = Feed(INPUT_CONSOLE, "");
  return Join(CheckRun(r, "", kInputError), CheckText("the editor's text", "kept", EditorText()));
}

/// Feeds `text` from a pipe and fetches it back to a file; the fetch may take
/// four times as long as the feed and 30 s. The text is held once here (the
/// editor holds its own copies), so that the largest text that goes through
/// says more about the system than about this program's memory.
std::string RoundTrip(std::string text, DWORD *tookMs) {
  SetEditor(EditorWith(""));
  const DWORD started = GetTickCount();
  RunPlan feed = FeedPlan(INPUT_PIPE, "", false);
  feed.inputBytes.swap(text);
  feed.timeoutMs = 60000 + static_cast<DWORD>(feed.inputBytes.size() >> 20) * 1000;
  const RunResult fed = RunProgram(feed);
  std::string said = CheckRun(fed, "", "");
  // What the editor was handed, from its record of the put rather than a
  // copy of its text.
  std::string received;
  for (StubRecord &record : TakeStubRecords(Editor))
    if (record.message == EDM_PUTTEXT) received.swap(record.received);
  if (said.empty() && received != feed.inputBytes)
    said = CheckText("the text the editor was handed", feed.inputBytes, received);
  received = std::string();
  if (!said.empty()) return "feed: " + said;
  const DWORD feedMs = GetTickCount() - started;
  const RunResult fetched = Fetch(OUTPUT_FILE, 30000 + 4 * feedMs);
  TakeStubRecords(Editor);
  if (tookMs != nullptr) *tookMs = GetTickCount() - started;
  if (fetched.out != feed.inputBytes || fetched.timedOut || fetched.exitCode != 0 || !fetched.err.empty())
    return "fetch: " + CheckRun(fetched, feed.inputBytes, "");
  return "";
}

std::string RoundTrip1Mib() { return RoundTrip(MakeText(1u << 20, 5), nullptr); }

// The largest text, halving from 256 MiB until one goes through. A fetch that
// hangs can leave the editor's thread waiting in the system for good; a fresh
// editor window takes over then.
std::string RoundTripLargest() {
  const size_t kSmallest = 1u << 20;
  for (size_t size = 256u << 20; size >= kSmallest; size /= 2) {
    std::string said;
    DWORD took = 0;
    try {
      said = RoundTrip(MakeText(size, 9), &took);
    } catch (const std::bad_alloc &) {
      said = "the self-test ran out of memory";
    }
    if (said.empty()) {
      const std::string mib = Mib(size);
      Say("     the largest text that went through: " + mib + " (" + Seconds(took) + ")");
      return size == (256u << 20) ? "" : Skip("went through at " + mib + ", not at 256 MiB");
    }
    Say("     " + Mib(size) + " did not go through: " + said);
    if (said.find("no end within its time") != std::string::npos) {
      Editor = StartStubEditor(EditorWith(""));  // the old one is left as it is
    }
  }
  return "no text of " + Mib(kSmallest) + " or more went through";
}

// Four feeds and four fetches at once on one window. Each feed adds its own
// line at the end of the text (mode 1, an empty selection at the end), so
// the editor's text ends holding all four; each fetch prints the text as it
// stood at its turn, which begins with the first line.
struct ConcurrentRun {
  RunPlan plan;
  RunResult result;
  Worker worker;
};

void RunConcurrent(void *run) {
  ConcurrentRun *concurrent = static_cast<ConcurrentRun *>(run);
  concurrent->result = RunProgram(concurrent->plan);
}

std::string FourFeedsFourFetchesAtOnce() {
  const std::string first = "first line\r\n";
  StubEditorConfig config = EditorWith(first + MakeText(200000, 4), 0, 0);
  config.selStart = config.selEnd = config.text.size();
  config.putModeAnswer = 1;
  SetEditor(config);
  ConcurrentRun runs[8];
  for (int i = 0; i < 8; ++i) {
    if (i % 2 == 0) {
      runs[i].plan = FeedPlan(INPUT_PIPE, "feed " + std::to_string(i / 2) + "\r\n", false);
    } else {
      runs[i].plan.exe = ToolPath("nvfetch");
      runs[i].plan.args = "/w=" + Handle();
    }
    runs[i].worker.Start(RunConcurrent, &runs[i]);
  }
  for (ConcurrentRun &run : runs) run.worker.Join();
  std::string said;
  const std::string text = EditorText();
  for (int i = 0; i < 8; ++i) {
    const RunResult &r = runs[i].result;
    const std::string who = (i % 2 == 0 ? "feed " : "fetch ") + std::to_string(i / 2) + ": ";
    const bool feed = i % 2 == 0;
    const std::string run = CheckRun(r, "", "", 0, feed);
    if (!run.empty()) said = Join(said, who + run);
    if (feed && text.find(runs[i].plan.inputBytes) == std::string::npos)
      said = Join(said, who + "its text is not in the editor's");
    if (!feed && r.out.compare(0, first.size(), first) != 0)
      said = Join(said, who + CheckText("its text's first line", first, r.out.substr(0, first.size())));
  }
  const size_t expectedSize = config.text.size() + 4 * strlen("feed 0\r\n");
  if (text.size() != expectedSize)
    said = Join(said, "the editor's text is " + std::to_string(text.size()) + " bytes, expected " +
                          std::to_string(expectedSize));
  return said;
}

// A fetch whose reader does not read for a while: the text goes out from a
// view of the block, whose name is free by then, so a feed meanwhile goes
// through at once.
std::string FeedWhileAFetchWaitsForItsReader() {
  const std::string text = MakeText(4u << 20, 11);
  SetEditor(EditorWith(text, 0, text.size()));
  const DWORD kReaderPausedMs = 8000;
  ConcurrentRun fetch;
  fetch.plan.exe = ToolPath("nvfetch");
  fetch.plan.args = "/w=" + Handle();
  fetch.plan.outReadDelayMs = kReaderPausedMs;
  fetch.worker.Start(RunConcurrent, &fetch);
  bool got = false;  // until the fetch has its text and is blocked writing it
  for (int tries = 0; tries < 100 && !got; ++tries) {
    Sleep(100);
    for (const StubRecord &record : TakeStubRecords(Editor))
      got = got || record.message == EDM_GETTEXT;
  }
  Sleep(500);
  const DWORD started = GetTickCount();
  const RunResult fed = Feed(INPUT_PIPE, "fed while the fetch writes");
  const DWORD took = GetTickCount() - started;
  fetch.worker.Join();
  std::string said = CheckRun(fed, "", "");
  said = Join(said, CheckText("the editor's text", "fed while the fetch writes", EditorText()));
  if (took >= kReaderPausedMs / 2)
    said = Join(said, "the feed took " + Seconds(took) + ", waiting for the fetch's reader");
  const std::string fetched = CheckRun(fetch.result, text, "");
  return Join(said, fetched.empty() ? "" : "the fetch: " + fetched);
}

// A block name held by another process: the tool gives the transfer up
// after 10 seconds with a failure report, its first line on standard
// output or standard error, and exit status 1.
std::string BlockNameHeldElsewhere() {
  SetEditor(EditorWith("a whole text with a selection", 2, 7));
  const std::string name = FormatBlockName(WindowValue(StubMainWindow(Editor)));
  const std::string ready = "nvselftest-held-" + std::to_string(GetCurrentProcessId());
  OwnedHandle readyEvent(CreateEventA(nullptr, TRUE, FALSE, ready.c_str()));
  char self[MAX_PATH] = {0};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string commandLine = std::string("\"") + self + "\" " + kHoldSwitch + name + " " + ready;
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessA(self, &commandLine[0], nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr,
                      nullptr, &si, &pi))
    return "could not start the holder: error " + std::to_string(GetLastError());
  OwnedHandle holder(pi.hProcess);
  CloseHandle(pi.hThread);
  const HANDLE both[] = {readyEvent.handle, holder.handle};
  if (WaitForMultipleObjects(2, both, FALSE, 30000) != WAIT_OBJECT_0) {
    TerminateProcess(holder.handle, 1);
    return "the holder did not take the name";
  }
  const DWORD started = GetTickCount();
  const RunResult r = Fetch();
  const DWORD took = GetTickCount() - started;
  TerminateProcess(holder.handle, 0);
  WaitForSingleObject(holder.handle, 10000);

  const std::string first = "Busy block in nvfetch.exe at GetText.";
  auto startsReport = [&first](const std::string &channel) {
    return channel.compare(0, first.size(), first) == 0 &&
           (channel.compare(first.size(), 1, "\n") == 0 || channel.compare(first.size(), 2, "\r\n") == 0);
  };
  std::string said;
  if (r.timedOut) said = "no end within its time, ended by the self-test";
  if (r.exitCode != 1) said = Join(said, "exit status " + std::to_string(r.exitCode) + " (expected 1)");
  if (!startsReport(r.out) && !startsReport(r.err))
    said = Join(said, "no report beginning \"" + first + "\": standard output \"" +
                          ShowBytes(r.out, 200) + "\", standard error \"" + ShowBytes(r.err, 200) + "\"");
  else if (!r.out.empty() && !startsReport(r.out))
    said = Join(said, "standard output holds more than the report: \"" + ShowBytes(r.out, 200) + "\"");
  if (!said.empty()) return said;
  Say("     given up after " + Seconds(took));
  return "";
}

struct Case {
  const char *name;
  std::string (*run)();
  bool slow;  // left out by /quick
};

// Cases that may leave the editor behind them (a hung fetch) come last.
const Case kCases[] = {
    {"fetch: a selection (mode 1), to a pipe", FetchSelectionToPipe, false},
    {"fetch: a selection (mode 1), to a file", FetchSelectionToFile, false},
    {"fetch: the whole text when mode 1 brings none", FetchWholeText, false},
    {"fetch: code-page-932 text, to a pipe, byte for byte", FetchCp932ToPipe, false},
    {"fetch: code-page-932 text, to a file, byte for byte", FetchCp932ToFile, false},
    {"fetch: code-page-932 text, to the console (shown, not compared)", FetchCp932ToConsole, false},
    {"feed: from a pipe", FeedFromPipe, false},
    {"feed: from a pipe, a slow writer", FeedFromSlowPipe, false},
    {"feed: from a disk file", FeedFromFile, false},
    {"feed /nt: from a pipe", FeedNtFromPipe, false},
    {"feed /nt: from a pipe, a slow writer", FeedNtFromSlowPipe, false},
    {"feed /nt: from a disk file", FeedNtFromFile, false},
    {"feed: refused without the waiting marker", FeedRefusedWithoutMarker, false},
    {"feed: an empty input delivers nothing", FeedEmptyInput, false},
    {"message: a wrong window (both tools), byte for byte", WrongWindow, false},
    {"message: a console as input (nvfeed), byte for byte", ConsoleAsInput, false},
    {"round trip: 1 MiB", RoundTrip1Mib, false},
    {"at once: four feeds and four fetches on one window", FourFeedsFourFetchesAtOnce, false},
    {"a feed while a fetch's reader does not read", FeedWhileAFetchWaitsForItsReader, false},
    {"a block name held by another process, given up with a report (10 s)", BlockNameHeldElsewhere, true},
    {"round trip: the largest text up to 256 MiB", RoundTripLargest, false},
};

void RunCase(const Case &c) {
  const DWORD started = GetTickCount();
  std::string said;
  try {
    said = c.run();
  } catch (const std::bad_alloc &) {
    said = "the self-test ran out of memory";
  }
  const std::string took = " (" + Seconds(GetTickCount() - started) + ")";
  if (said.compare(0, strlen(kSkip), kSkip) == 0) {
    ++Skipped;
    Say(std::string("SKIP ") + c.name + ": " + said.substr(strlen(kSkip)));
  } else if (said.empty()) {
    ++Passed;
    Say(std::string("PASS ") + c.name + took);
  } else {
    ++Failed;
    Say(std::string("FAIL ") + c.name + took + ": " + said);
  }
}

// ---------------------------------------------------------------------------
// Start

/// The holder role: takes the block name given, says so through the event
/// given, and keeps the name until it is ended.
int HoldBlockName(const char *arguments) {
  const std::string line = arguments;
  const size_t space = line.find(' ');
  const std::string name = line.substr(0, space);
  const std::string ready = space == std::string::npos ? "" : line.substr(space + 1);
  OwnedHandle block(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096,
                                       name.c_str()));
  if (!block.Valid()) return 1;
  OwnedHandle event(OpenEventA(EVENT_MODIFY_STATE, FALSE, ready.c_str()));
  if (!event.Valid()) return 1;
  SetEvent(event.handle);
  Sleep(INFINITE);
  return 0;
}

std::string FolderOfThisProgram() {
  char path[MAX_PATH] = {0};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder = path;
  const size_t slash = folder.find_last_of("\\/");
  return slash == std::string::npos ? "." : folder.substr(0, slash);
}

bool FileExists(const std::string &path) { return GetFileAttributesA(path.c_str()) != 0xFFFFFFFF; }

/// A console for the tools to share: ours, or a new one when we have none
/// (a program started without one, as under a service or a test rig).
bool MakeSureOfAConsole() {
  OwnedHandle screen(CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
  if (screen.Valid()) return true;
  FreeConsole();
  return AllocConsole() != FALSE;
}

}  // namespace

int main(int argc, char **argv) {
  std::string reportPath;
  bool quick = false;
  ToolDir = FolderOfThisProgram();
  for (int i = 1; i < argc; ++i) {
    const char *arg = argv[i];
    if (strncmp(arg, kHoldSwitch, strlen(kHoldSwitch)) == 0) {
      std::string rest = arg + strlen(kHoldSwitch);
      if (i + 1 < argc) rest += std::string(" ") + argv[i + 1];
      return HoldBlockName(rest.c_str());
    } else if (_strnicmp(arg, "/tools=", 7) == 0) {
      ToolDir = arg + 7;
    } else if (_strnicmp(arg, "/report=", 8) == 0) {
      reportPath = arg + 8;
    } else if (_stricmp(arg, "/quick") == 0) {
      quick = true;
    } else {
      Complain(std::string("unknown argument ") + ShowBytes(arg, 260) +
               "\nusage: nvselftest [/tools=FOLDER] [/quick] [/report=FILE]");
      return 2;
    }
  }
  while (!ToolDir.empty() && (ToolDir.back() == '\\' || ToolDir.back() == '/')) ToolDir.pop_back();
  for (const char *tool : {"nvfeed", "nvfetch"}) {
    if (!FileExists(ToolPath(tool))) {
      Complain(ShowBytes(ToolPath(tool), 260) +
               " is not there; put nvselftest.exe beside the tools or give /tools=FOLDER");
      return 2;
    }
  }
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  HaveConsole = MakeSureOfAConsole();
  ScratchPrefix = "nvselftest-";

  const DWORD started = GetTickCount();
  SayHeader();
  Editor = StartStubEditor(EditorWith(""));
  for (const Case &c : kCases) {
    if (quick && c.slow) {
      ++Skipped;
      Say(std::string("SKIP ") + c.name + ": left out by /quick");
    } else {
      RunCase(c);
    }
  }
  StopStubEditor(Editor);
  RemoveScratchDir();
  Say("Took " + Seconds(GetTickCount() - started));
  Say(std::to_string(Passed) + " passed, " + std::to_string(Failed) + " failed, " +
      std::to_string(Skipped) + " skipped");

  if (!reportPath.empty()) {
    FILE *report = fopen(reportPath.c_str(), "wb");
    const bool written = report != nullptr &&
                         fwrite(ReportText.data(), 1, ReportText.size(), report) == ReportText.size();
    if (report == nullptr || fclose(report) != 0 || !written) {
      Complain("could not write the report to " + ShowBytes(reportPath, 260));
      return 2;
    }
  }
  return Failed == 0 ? 0 : 1;
}
