// The tools against the stand-in editor, as users run them: every case
// compares the whole of each run (standard output, standard error, exit
// status) and the editor's text afterwards, byte for byte.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "cases.h"
#include "describe.h"
#include "editor_link.h"
#include "failure_report.h"
#include "messages.h"
#include "report.h"
#include "roles.h"
#include "text_block.h"

StubEditor *Editor = nullptr;
bool HaveConsole = false;

namespace {

const char kSkip[] = "\x01skip:";
const std::string kMarker = WAITING_MARKER;
const std::string kWindowError = std::string(MSG_WINDOW_HANDLE_ERROR) + "\r\n";
const std::string kInputError = std::string(MSG_INPUT_TYPE_ERROR) + "\r\n";

std::string Mib(size_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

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

RunPlan FetchPlan(OutputKind out = OUTPUT_PIPE) {
  RunPlan plan;
  plan.exe = ToolPath("nvfetch");
  plan.args = "/w=" + Handle();
  plan.out = out;
  plan.timeoutMs = kToolMs;
  return plan;
}

RunResult Fetch(OutputKind out = OUTPUT_PIPE) { return RunProgram(FetchPlan(out)); }

RunPlan FeedPlan(InputKind input, const std::string &bytes, bool nt) {
  RunPlan plan;
  plan.exe = ToolPath("nvfeed");
  plan.args = (nt ? "/nt /w=" : "/w=") + Handle();
  plan.input = input;
  plan.inputBytes = bytes;
  plan.timeoutMs = kToolMs;
  return plan;
}

RunResult Feed(InputKind input, const std::string &bytes, bool nt = false) {
  return RunProgram(FeedPlan(input, bytes, nt));
}

/// What differed between a run and what was expected of it, all three of its
/// results; empty when nothing did.
std::string CheckRun(const RunResult &r, const std::string &out, const std::string &err,
                     DWORD exitCode = 0) {
  std::string differs;
  if (r.timedOut) differs = "no end within its time, ended by the self-test";
  if (r.outputHeld) differs = Join(differs, "its output stayed open after it ended");
  if (r.exitCode != exitCode)
    differs = Join(differs, "exit status " + std::to_string(r.exitCode) + " (expected " +
                                std::to_string(exitCode) + ")");
  std::string said = DescribeDifference(out, r.out);
  if (!said.empty()) differs = Join(differs, "standard output: " + said);
  said = DescribeDifference(err, r.err);
  if (!said.empty()) differs = Join(differs, "standard error: " + said);
  return differs;
}

std::string CheckText(const char *what, const std::string &expected, const std::string &got) {
  const std::string said = DescribeDifference(expected, got);
  return said.empty() ? "" : std::string(what) + ": " + said;
}

/// A fetch of the editor as `config` sets it: `expected` on its output, the
/// editor's text untouched.
std::string FetchCase(const StubEditorConfig &config, OutputKind out, const std::string &expected) {
  SetEditor(config);
  const std::string said = CheckRun(Fetch(out), expected, "");
  return Join(said, CheckText("the editor's text", config.text, EditorText()));
}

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

// The console case's screen: lines shorter than its width, CR LF after each,
// so that what reached it reads back row by row.
const SHORT kScreenWidth = 120;
const SHORT kScreenRows = 300;

/// The same characters as Cp932Text, in lines a screen shows one to a row:
/// each lead byte with its trail bytes in four lines of at most 47
/// characters. About 23 KB, so it too crosses the 8 KiB pieces.
std::vector<std::string> Cp932ScreenLines() {
  std::vector<std::string> lines = {"cp932 \xB6\xC0\xB6\xC5 (half-width kana)"};
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (lead > 0x9F && lead < 0xE0) continue;
    std::string line;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      line += static_cast<char>(lead);
      line += static_cast<char>(trail);
      if (line.size() == 94) {
        lines.push_back(line);
        line.clear();
      }
    }
    if (!line.empty()) lines.push_back(line);
  }
  std::string kana;
  for (int c = 0xA1; c <= 0xDF; ++c) kana += static_cast<char>(c);
  lines.push_back(kana);
  lines.push_back("end");
  return lines;
}

/// The rows of `screen` from its top, each without the blanks at its end,
/// down to the last row that holds anything.
std::vector<std::string> ReadScreen(HANDLE screen) {
  std::vector<std::string> rows;
  for (SHORT row = 0; row < kScreenRows; ++row) {
    // Room for a double-byte character in every cell, as a DBCS console
    // may count them.
    char cells[2 * kScreenWidth];
    DWORD n = 0;
    const COORD at = {0, row};
    if (!ReadConsoleOutputCharacterA(screen, cells, kScreenWidth, at, &n)) break;
    std::string line(cells, n > sizeof cells ? sizeof cells : n);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\0')) line.pop_back();
    rows.push_back(line);
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

std::string JoinLines(const std::vector<std::string> &lines) {
  std::string text;
  for (const std::string &line : lines) text += line + "\r\n";
  return text;
}

}  // namespace

std::string Skip(const std::string &why) { return kSkip + why; }

bool IsSkip(const std::string &said, std::string *why) {
  if (said.compare(0, strlen(kSkip), kSkip) != 0) return false;
  *why = said.substr(strlen(kSkip));
  return true;
}

std::string Join(const std::string &a, const std::string &b) {
  return a.empty() ? b : b.empty() ? a : a + "; " + b;
}

// ---------------------------------------------------------------------------
// Fetches

std::string FetchSelection(OutputKind out) {
  const std::string text = "the whole text, with a selection in it";
  const size_t at = text.find("a selection");
  return FetchCase(EditorWith(text, at, at + strlen("a selection")), out, "a selection");
}

std::string FetchSelectionToPipe() { return FetchSelection(OUTPUT_PIPE); }
std::string FetchSelectionToFile() { return FetchSelection(OUTPUT_FILE); }

std::string FetchWholeText() {
  const std::string text = "no selection: the whole text\r\n";
  return FetchCase(EditorWith(text, 5, 5), OUTPUT_PIPE, text);
}

std::string FetchCp932(OutputKind out) {
  const std::string text = Cp932Text();
  return FetchCase(EditorWith(text, 0, text.size()), out, text);
}

std::string FetchCp932ToPipe() { return FetchCp932(OUTPUT_PIPE); }
std::string FetchCp932ToFile() { return FetchCp932(OUTPUT_FILE); }

/// The text goes to a screen of the console of its own, made the active one
/// for the run (a tool may open the console by name), and is read back from
/// it: the rows as they show, the blanks at their ends left out.
std::string FetchCp932ToConsole() {
  if (!HaveConsole) return Skip("no console to show it on");
  const std::vector<std::string> lines = Cp932ScreenLines();
  const std::string text = JoinLines(lines);
  SetEditor(EditorWith(text, 0, text.size()));
  SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
  OwnedHandle screen(CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                               CONSOLE_TEXTMODE_BUFFER, nullptr));
  if (!screen.Valid())
    return Skip("no screen of its own for this console: error " + std::to_string(GetLastError()));
  const COORD size = {kScreenWidth, kScreenRows};
  if (!SetConsoleScreenBufferSize(screen.handle, size))
    return Skip("the console takes no screen of " + std::to_string(kScreenWidth) + " by " +
                std::to_string(kScreenRows) + ": error " + std::to_string(GetLastError()));
  // The screen the user sees, shown again once the fetch is over.
  OwnedHandle shown(CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
  SetConsoleActiveScreenBuffer(screen.handle);
  RunPlan plan = FetchPlan(OUTPUT_HANDLE);
  plan.outputHandle = screen.handle;
  const RunResult r = RunProgram(plan);
  if (shown.Valid()) SetConsoleActiveScreenBuffer(shown.handle);
  std::string said = CheckRun(r, "", "");
  said = Join(said, CheckText("what reached the console", text, JoinLines(ReadScreen(screen.handle))));
  return Join(said, CheckText("the editor's text", text, EditorText()));
}

// ---------------------------------------------------------------------------
// Feeds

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
  const std::string said = CheckRun(RunProgram(plan), "", "");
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

// ---------------------------------------------------------------------------
// Messages

std::string WrongWindow() {
  SetEditor(EditorWith("text"));
  // A window that is there but is no editor main window: the editing window.
  const std::string wrong = "/w=" + std::to_string(WindowValue(StubEditWindow(Editor)));
  RunPlan fetch = FetchPlan();
  fetch.args = wrong;
  RunPlan feed = FeedPlan(INPUT_PIPE, "text", false);
  feed.args = wrong;
  const std::string fetchSaid = CheckRun(RunProgram(fetch), "", kWindowError);
  const std::string feedSaid = CheckRun(RunProgram(feed), "", kWindowError);
  return Join(Join(fetchSaid.empty() ? "" : "nvfetch: " + fetchSaid,
                   feedSaid.empty() ? "" : "nvfeed: " + feedSaid),
              CheckText("the editor's text", "text", EditorText()));
}

std::string ConsoleAsInput() {
  if (!HaveConsole) return Skip("no console to give as input");
  SetEditor(EditorWith("kept"));
  const RunResult r = Feed(INPUT_CONSOLE, "");
  return Join(CheckRun(r, "", kInputError), CheckText("the editor's text", "kept", EditorText()));
}

// ---------------------------------------------------------------------------
// Round trips

namespace {

/// How a round trip of one size ended.
enum TripEnd { TRIP_WENT_THROUGH, TRIP_OUT_OF_MEMORY, TRIP_TIMED_OUT, TRIP_FAILED };

/// Whether a run ended with the tools' own report of exhausted memory, on the
/// channel its tool puts reports on for this output, and nothing else.
bool RanOutOfMemory(const RunResult &r, const char *program, bool onOutput) {
  const std::string report = FormatFailureReport("Out of memory", program, "run",
                                                 "Not enough memory to hold the text.");
  return !r.timedOut && r.exitCode == 1 && (onOutput ? r.out : r.err) == report &&
         (onOutput ? r.err : r.out).empty();
}

/// Feeds `text` from a pipe and fetches it back to a file; the feed may take
/// 10 s and a second a MiB, the fetch four times as long as the feed and
/// 30 s. The text is held once here (the editor holds its own copies), so
/// that the largest text that goes through says more about the system than
/// about this program's memory.
TripEnd RoundTrip(std::string text, DWORD *tookMs, std::string *said) {
  SetEditor(EditorWith(""));
  const DWORD started = GetTickCount();
  RunPlan feed = FeedPlan(INPUT_PIPE, "", false);
  feed.inputBytes.swap(text);
  feed.timeoutMs = kToolMs + static_cast<DWORD>(feed.inputBytes.size() >> 20) * 1000;
  const RunResult fed = RunProgram(feed);
  // What the editor was handed, from its record of the put rather than a
  // copy of its text.
  std::string received;
  for (StubRecord &record : TakeStubRecords(Editor))
    if (record.message == EDM_PUTTEXT) received.swap(record.received);
  if (fed.timedOut || fed.exitCode != 0 || !fed.out.empty() || !fed.err.empty() ||
      received != feed.inputBytes) {
    *said = "feed: " + Join(CheckRun(fed, "", ""), received == feed.inputBytes
                                                        ? ""
                                                        : CheckText("the text the editor was handed",
                                                                    feed.inputBytes, received));
    return fed.timedOut ? TRIP_TIMED_OUT
           : RanOutOfMemory(fed, "nvfeed.exe", true) ? TRIP_OUT_OF_MEMORY
                                                      : TRIP_FAILED;
  }
  received = std::string();
  const DWORD feedMs = GetTickCount() - started;
  RunPlan fetch = FetchPlan(OUTPUT_FILE);
  fetch.timeoutMs = 30000 + 4 * feedMs;
  const RunResult fetched = RunProgram(fetch);
  TakeStubRecords(Editor);
  if (tookMs != nullptr) *tookMs = GetTickCount() - started;
  if (fetched.out != feed.inputBytes || fetched.timedOut || fetched.exitCode != 0 ||
      !fetched.err.empty() || fetched.outputHeld) {
    *said = "fetch: " + CheckRun(fetched, feed.inputBytes, "");
    return fetched.timedOut ? TRIP_TIMED_OUT
           : RanOutOfMemory(fetched, "nvfetch.exe", false) ? TRIP_OUT_OF_MEMORY
                                                           : TRIP_FAILED;
  }
  return TRIP_WENT_THROUGH;
}

}  // namespace

std::string RoundTrip1Mib() {
  std::string said;
  RoundTrip(MakeText(1u << 20, 5), nullptr, &said);
  return said;
}

// The largest text, halving from 256 MiB while the tools report that memory
// ran out, or the self-test's own did. Any other failure fails the case, a
// run that never ends too: a wrong text is no matter of size. A fetch that
// hangs can leave the editor's thread waiting in the system for good; a
// fresh editor window takes over then, for the cases after.
std::string RoundTripLargest() {
  const size_t kLargest = 256u << 20, kSmallest = 1u << 20;
  std::string shortOf;  // the sizes memory did not suffice for
  for (size_t size = kLargest; size >= kSmallest; size /= 2) {
    std::string said;
    DWORD took = 0;
    TripEnd end;
    try {
      end = RoundTrip(MakeText(size, 9), &took, &said);
    } catch (const std::bad_alloc &) {
      said = "the self-test ran out of memory";
      end = TRIP_OUT_OF_MEMORY;
    }
    if (end == TRIP_WENT_THROUGH) {
      const std::string mib = Mib(size);
      Say("     the largest text that went through: " + mib + " (" + Seconds(took) + ")");
      return size == kLargest ? "" : Skip("went through at " + mib + "; out of memory at " + shortOf);
    }
    if (end == TRIP_TIMED_OUT) Editor = StartStubEditor(EditorWith(""));  // the old one is left as it is
    if (end != TRIP_OUT_OF_MEMORY) return "at " + Mib(size) + ": " + said;
    Say("     " + Mib(size) + ": out of memory: " + said);
    shortOf += (shortOf.empty() ? "" : ", ") + Mib(size);
  }
  return Skip("out of memory at every size from 256 MiB down to " + Mib(kSmallest));
}

// ---------------------------------------------------------------------------
// Tools side by side

namespace {

struct ConcurrentRun {
  RunPlan plan;
  RunResult result;
  Worker worker;
};

void RunConcurrent(void *run) {
  ConcurrentRun *concurrent = static_cast<ConcurrentRun *>(run);
  concurrent->result = RunProgram(concurrent->plan);
}

}  // namespace

// Four feeds and four fetches at once on one window. Each feed adds its own
// line at the end of the text (mode 1, an empty selection at the end, which
// then stands after the line), so the editor's text ends as the first text
// followed by all four lines, in the order they arrived. Each fetch (mode 1
// brings nothing, mode 0 the whole text) prints the text as it stood at its
// turn: the first text and the lines that had arrived by then.
std::string FourFeedsFourFetchesAtOnce() {
  const std::string initial = "first line\r\n" + MakeText(200000, 4);
  StubEditorConfig config = EditorWith(initial);
  config.selStart = config.selEnd = initial.size();
  config.putModeAnswer = 1;
  SetEditor(config);
  ConcurrentRun runs[8];
  std::vector<std::string> lines;
  for (int i = 0; i < 8; ++i) {
    if (i % 2 == 0) {
      lines.push_back("feed " + std::to_string(i / 2) + "\r\n");
      runs[i].plan = FeedPlan(INPUT_PIPE, lines.back(), false);
    } else {
      runs[i].plan = FetchPlan();
    }
    // Eight at once queue for one window: each may wait for all before it.
    runs[i].plan.timeoutMs = 4 * kToolMs;
    runs[i].worker.Start(RunConcurrent, &runs[i]);
  }
  for (ConcurrentRun &run : runs) run.worker.Join();

  // The editor's text: the first text, then each line once; their order is
  // the order of arrival.
  std::string said;
  const std::string text = EditorText();
  std::vector<std::string> arrived;
  if (text.compare(0, initial.size(), initial) != 0) {
    said = CheckText("the editor's text", initial, text.substr(0, initial.size()));
  } else {
    size_t at = initial.size();
    while (at < text.size()) {
      size_t matched = 0;
      for (const std::string &line : lines)
        if (text.compare(at, line.size(), line) == 0) matched = line.size();
      if (matched == 0) break;
      arrived.push_back(text.substr(at, matched));
      at += matched;
    }
    std::vector<std::string> sorted = arrived;
    std::sort(sorted.begin(), sorted.end());
    if (at != text.size() || sorted != lines)
      said = "the editor's text after the first text is \"" + ShowBytes(text.substr(initial.size()), 200) +
             "\", not the four lines once each";
  }
  for (int i = 0; i < 8; ++i) {
    const RunResult &r = runs[i].result;
    const std::string who = (i % 2 == 0 ? "feed " : "fetch ") + std::to_string(i / 2) + ": ";
    std::string run;
    if (i % 2 == 0) {
      run = CheckRun(r, "", "");
    } else {
      // The first text and the first k lines to arrive, for the k that fits.
      std::string expected = initial;
      for (size_t k = 0; k < arrived.size() && r.out.size() > expected.size(); ++k)
        expected += arrived[k];
      run = CheckRun(r, expected, "");
    }
    if (!run.empty()) said = Join(said, who + run);
  }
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
  fetch.plan = FetchPlan();
  fetch.plan.outReadDelayMs = kReaderPausedMs;
  fetch.plan.timeoutMs = kReaderPausedMs + kToolMs;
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
  std::string said = got ? "" : "the fetch never asked for the text";
  said = Join(said, CheckRun(fed, "", ""));
  said = Join(said, CheckText("the editor's text", "fed while the fetch writes", EditorText()));
  if (took >= kReaderPausedMs / 2)
    said = Join(said, "the feed took " + Seconds(took) + ", waiting for the fetch's reader");
  const std::string fetched = CheckRun(fetch.result, text, "");
  return Join(said, fetched.empty() ? "" : "the fetch: " + fetched);
}

// A block name held by another process (a copy of the self-test in the
// holder role): the fetch waits 10 s for it, then gives the transfer up with
// its failure report on standard error (its output is a pipe, which carries
// nothing but text) and exit status 1.
std::string BlockNameHeldElsewhere() {
  const std::string text = "a whole text with a selection";
  SetEditor(EditorWith(text, 2, 7));
  const std::string name = FormatBlockName(WindowValue(StubMainWindow(Editor)));
  Holder holder = StartHolder("/hold-block=", name);
  if (holder.process == nullptr) return holder.error;
  const DWORD started = GetTickCount();
  RunPlan plan = FetchPlan();
  plan.timeoutMs = 3 * kToolMs;
  const RunResult r = RunProgram(plan);
  const DWORD took = GetTickCount() - started;
  EndHolder(holder);

  const std::string report = FormatFailureReport(
      "Busy block", "nvfetch.exe", "GetText",
      "The editor's block " + name + " stayed busy for 10 s; no text was moved.");
  std::string said = CheckRun(r, "", report, 1);
  said = Join(said, CheckText("the editor's text", text, EditorText()));
  // Given up after its 10 s, not at once: a second of slack for the clocks.
  if (!r.timedOut && took < 9000)
    said = Join(said, "given up after " + Seconds(took) + ", not after 10 s");
  if (said.empty()) Say("     given up after " + Seconds(took));
  return said;
}
