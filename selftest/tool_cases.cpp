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
#include "protocol.h"
#include "report.h"
#include "roles.h"

StubEditor *Editor = nullptr;
bool HaveConsole = false;

namespace {

const char kSkip[] = "\x01skip:";

std::string Mib(size_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

std::string Times(int n) { return std::to_string(n) + (n == 1 ? " time" : " times"); }

/// What a check `said`, after what it was about; empty when it said nothing.
std::string Labelled(const std::string &what, const std::string &said) {
  return said.empty() ? "" : what + ": " + said;
}

std::string Handle() { return std::to_string(WindowValue(StubMainWindow(Editor))); }

/// The editor as a case wants it: `text` with the selection [selStart,
/// selEnd), a waiting title, and puts that replace the whole text.
StubEditorConfig EditorWith(const std::string &text, size_t selStart = 0, size_t selEnd = 0) {
  StubEditorConfig config;
  config.text = text;
  config.selStart = selStart;
  config.selEnd = selEnd;
  config.title = kWaitingMarker + " selftest";
  config.putModeAnswer = -1;
  return config;
}

/// Sets the editor as a case wants it. An editor whose thread does not take
/// its settings in time is held in a message it may never finish (a tool
/// hung inside it): it is left as it is, and a fresh one takes its place.
void SetEditor(const StubEditorConfig &config) {
  if (!SetStubConfig(Editor, config)) {
    StubEditor *fresh = StartStubEditor(config);
    Say(std::string("     the stand-in editor did not take its settings within 10 s; ") +
        (fresh != nullptr ? "a new one takes its place" : "no new one could be started"));
    if (fresh != nullptr) Editor = fresh;
  }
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
  if (r.outputHeld)
    differs = Join(differs, "its output stayed open more than " + Seconds(OutputHeldMs) + " after it ended");
  if (r.inputHeld)
    differs = Join(differs, "its input stayed open, unread, more than " + Seconds(OutputHeldMs) +
                                " after it ended");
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
// so that what reached it reads back row by row. Every cell holds
// kUntouched before the tool writes, a character its text never holds: what
// the tool wrote, a space or a blank line included, is told from the
// padding of the cells it left alone.
const SHORT kScreenWidth = 120;
const SHORT kScreenRows = 300;
const char kUntouched = '#';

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

/// What the tool wrote on `screen` (filled with kUntouched, the cursor at
/// its top left, before it wrote): each row up to the cursor's without its
/// untouched cells, CR LF after each, and then the cursor's row up to the
/// cursor. A row below the cursor's that holds anything goes into `below`.
std::string ReadScreen(HANDLE screen, std::string *below) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(screen, &info)) return "(the screen could not be read)";
  std::string written;
  for (SHORT row = 0; row < kScreenRows; ++row) {
    // Room for a double-byte character in every cell, as a DBCS console
    // may count them.
    char cells[2 * kScreenWidth];
    DWORD n = 0;
    const COORD at = {0, row};
    if (!ReadConsoleOutputCharacterA(screen, cells, kScreenWidth, at, &n)) break;
    std::string line(cells, n > sizeof cells ? sizeof cells : n);
    while (!line.empty() && line.back() == kUntouched) line.pop_back();
    if (row < info.dwCursorPosition.Y)
      written += line + "\r\n";
    else if (row == info.dwCursorPosition.Y)
      written += line.substr(0, static_cast<size_t>(info.dwCursorPosition.X));
    else if (!line.empty() && below->empty())
      *below = "row " + std::to_string(row) + " holds \"" + ShowBytes(line, 40) + "\"";
  }
  return written;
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
/// it whole: the rows as they show, and where the cursor stands.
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
  const COORD origin = {0, 0};
  DWORD filled = 0;
  if (!FillConsoleOutputCharacterA(screen.handle, kUntouched, kScreenWidth * kScreenRows, origin,
                                   &filled) ||
      !SetConsoleCursorPosition(screen.handle, origin))
    return Skip("the console's screen cannot be prepared: error " + std::to_string(GetLastError()));
  // The screen the user sees, shown again once the fetch is over.
  OwnedHandle shown(CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
  SetConsoleActiveScreenBuffer(screen.handle);
  RunPlan plan = FetchPlan(OUTPUT_HANDLE);
  plan.outputHandle = screen.handle;
  const RunResult r = RunProgram(plan);
  if (shown.Valid()) SetConsoleActiveScreenBuffer(shown.handle);
  std::string said = CheckRun(r, "", "");
  std::string below;
  said = Join(said, CheckText("what reached the console", text, ReadScreen(screen.handle, &below)));
  if (!below.empty()) said = Join(said, "below the cursor, " + below);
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
    if (record.message == kEdmPutText) put = "the editor was handed a text";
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
  const std::string fetchSaid = CheckRun(RunProgram(fetch), "", kWindowHandleError);
  const std::string feedSaid = CheckRun(RunProgram(feed), "", kWindowHandleError);
  return Join(Join(Labelled("nvfetch", fetchSaid), Labelled("nvfeed", feedSaid)),
              CheckText("the editor's text", "text", EditorText()));
}

std::string ConsoleAsInput() {
  if (!HaveConsole) return Skip("no console to give as input");
  SetEditor(EditorWith("kept"));
  const RunResult r = Feed(INPUT_CONSOLE, "");
  return Join(CheckRun(r, "", kInputTypeError), CheckText("the editor's text", "kept", EditorText()));
}

// ---------------------------------------------------------------------------
// Round trips

namespace {

/// How a round trip of one size ended.
enum TripEnd { TRIP_WENT_THROUGH, TRIP_OUT_OF_MEMORY, TRIP_TIMED_OUT, TRIP_FAILED };

/// Whether a run ended with the tools' own report of exhausted memory, on the
/// channel its tool puts reports on for this output, and nothing else.
bool RanOutOfMemory(const RunResult &r, const char *program, bool onOutput) {
  const std::string report = FailureReport("Out of memory", program, "run", kOutOfMemoryText);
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
    if (record.message == kEdmPutText) received.swap(record.received);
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

/// A run on a thread of its own. It is made on the heap: one that does not
/// end within its bound is left to its thread, which owns it from then on.
struct ConcurrentRun {
  RunPlan plan;
  RunResult result;
  Worker worker;
};

void RunConcurrent(void *run) {
  ConcurrentRun *concurrent = static_cast<ConcurrentRun *>(run);
  concurrent->result = RunProgram(concurrent->plan);
}

/// Waits for `run` until `deadline` (a tick count); deletes it and returns
/// true when it ended, else leaves it to its thread.
bool EndOf(ConcurrentRun *run, DWORD deadline) {
  const DWORD now = GetTickCount();
  const DWORD left = static_cast<LONG>(deadline - now) > 0 ? deadline - now : 0;
  return run->worker.JoinWithin(left);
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
  ConcurrentRun *runs[8];
  std::vector<std::string> lines;
  // Eight at once queue for one window: each may wait for all before it.
  const DWORD kEachMs = 4 * kToolMs;
  const DWORD deadline = GetTickCount() + kEachMs + kRigMs;
  for (int i = 0; i < 8; ++i) {
    runs[i] = new ConcurrentRun;
    if (i % 2 == 0) {
      lines.push_back("feed " + std::to_string(i / 2) + "\r\n");
      runs[i]->plan = FeedPlan(INPUT_PIPE, lines.back(), false);
    } else {
      runs[i]->plan = FetchPlan();
    }
    runs[i]->plan.timeoutMs = kEachMs;
    runs[i]->worker.Start(RunConcurrent, runs[i]);
  }
  bool ended[8];
  for (int i = 0; i < 8; ++i) ended[i] = EndOf(runs[i], deadline);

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
    const std::string who = (i % 2 == 0 ? "feed " : "fetch ") + std::to_string(i / 2) + ": ";
    if (!ended[i]) {
      said = Join(said, who + "its run did not end, nor could the self-test end it");
      continue;
    }
    const RunResult &r = runs[i]->result;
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
    delete runs[i];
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
  ConcurrentRun &fetch = *new ConcurrentRun;
  fetch.plan = FetchPlan();
  fetch.plan.outReadDelayMs = kReaderPausedMs;
  fetch.plan.timeoutMs = kReaderPausedMs + kToolMs;
  const DWORD deadline = GetTickCount() + fetch.plan.timeoutMs + kRigMs;
  fetch.worker.Start(RunConcurrent, &fetch);
  bool got = false;  // until the fetch has its text and is blocked writing it
  for (int tries = 0; tries < 100 && !got; ++tries) {
    Sleep(100);
    for (const StubRecord &record : TakeStubRecords(Editor))
      got = got || record.message == kEdmGetText;
  }
  Sleep(500);
  const DWORD started = GetTickCount();
  const RunResult fed = Feed(INPUT_PIPE, "fed while the fetch writes");
  const DWORD took = GetTickCount() - started;
  const bool fetchEnded = EndOf(&fetch, deadline);
  std::string said = got ? "" : "the fetch never asked for the text";
  said = Join(said, CheckRun(fed, "", ""));
  said = Join(said, CheckText("the editor's text", "fed while the fetch writes", EditorText()));
  if (took >= kReaderPausedMs / 2)
    said = Join(said, "the feed took " + Seconds(took) + ", waiting for the fetch's reader");
  if (!fetchEnded) return Join(said, "the fetch: its run did not end, nor could the self-test end it");
  const std::string fetched = CheckRun(fetch.result, text, "");
  delete &fetch;
  return Join(said, fetched.empty() ? "" : "the fetch: " + fetched);
}

// A block name held by another process (a copy of the self-test in the
// holder role): the fetch waits 10 s for it, then gives the transfer up with
// its failure report on standard error (its output is a pipe, which carries
// nothing but text) and exit status 1. The give-up must keep the rule, from
// both sides: not before 10 s (a tenth of a second short, for the coarsest
// clock, the 95 family's 55 ms ticks), and not after 13 s (3 s for starting
// the tool and writing its report on a slow machine; a tool that waited out
// the 10 s twice would take 20).
std::string BlockNameHeldElsewhere() {
  const std::string text = "a whole text with a selection";
  SetEditor(EditorWith(text, 2, 7));
  const std::string name = BlockName(WindowValue(StubMainWindow(Editor)));
  Holder holder = StartHolder("/hold-block=", name);
  if (holder.process == nullptr) return holder.error;
  const DWORD kRuleMs = 10000, kEarliestMs = kRuleMs - 100, kLatestMs = kRuleMs + 3000;
  const DWORD started = GetTickCount();
  RunPlan plan = FetchPlan();
  plan.timeoutMs = kLatestMs + kToolMs / 2;  // past 13 s the case fails anyway
  const RunResult r = RunProgram(plan);
  const DWORD took = GetTickCount() - started;
  EndHolder(holder);

  const std::string report = FailureReport("Busy block", "nvfetch.exe", "GetText", BusyBlockText(name));
  std::string said = CheckRun(r, "", report, 1);
  said = Join(said, CheckText("the editor's text", text, EditorText()));
  if (!r.timedOut && took < kEarliestMs)
    said = Join(said, "given up after " + Seconds(took) + ", before the 10 s");
  if (!r.timedOut && took > kLatestMs)
    said = Join(said, "given up after " + Seconds(took) + ", well after the 10 s (" +
                          Seconds(kLatestMs) + " at most)");
  if (said.empty()) Say("     given up after " + Seconds(took));
  return said;
}

// A block name held by another process for a while and then let go: the
// fetch must wait it out and then move its text as usual, so it ends no
// sooner than the name is let go (a tenth of a second short, for the clock),
// and no later than 3 s after (for its transfer on a slow machine). The name
// is held for 2 s and one and a half times what a fetch with the name free
// took just before (most of which is starting the program), so that the tool
// comes while it is held however slowly this system starts a program. The
// holder's block must be as the holder left it: a tool that asks for the
// text in a block it did not make has the editor write there. A tool that
// gives up on a held name at once fails here, in a case of seconds.
std::string BlockNameHeldBriefly() {
  const std::string text = "a whole text with a selection";
  SetEditor(EditorWith(text, 2, 7));
  const std::string name = BlockName(WindowValue(StubMainWindow(Editor)));
  const DWORD aloneStarted = GetTickCount();
  const RunResult alone = RunProgram(FetchPlan());
  const DWORD aloneMs = GetTickCount() - aloneStarted;
  const std::string aloneSaid = Labelled("with the name free", CheckRun(alone, text.substr(2, 5), ""));
  if (!aloneSaid.empty()) return aloneSaid;

  const DWORD kHeldMs = 2000 + aloneMs + aloneMs / 2, kEarliestMs = kHeldMs - 100, kLatestMs = kHeldMs + 3000;
  Holder holder = StartHolder("/hold-block-for=", name + " " + std::to_string(kHeldMs));
  if (holder.process == nullptr) return holder.error;
  const DWORD held = GetTickCount();
  RunPlan plan = FetchPlan();
  plan.timeoutMs = kHeldMs + kToolMs;
  const RunResult r = RunProgram(plan);
  const DWORD took = GetTickCount() - held;
  const DWORD holderStatus = WaitForHolder(holder, kHeldMs + kToolMs);

  std::string said = CheckRun(r, text.substr(2, 5), "");
  said = Join(said, CheckText("the editor's text", text, EditorText()));
  if (holderStatus == kHeldBlockWritten)
    said = Join(said, "the editor wrote into the block the other process held: the text was asked for "
                      "in a block the tool did not make");
  else if (holderStatus != 0)
    said = Join(said, "the holder ended with " + std::to_string(holderStatus));
  if (r.exitCode == 0 && took < kEarliestMs)
    said = Join(said, "ended " + Seconds(took) + " after the name was taken, while it was still held");
  if (!r.timedOut && took > kLatestMs)
    said = Join(said, "ended " + Seconds(took) + " after the name was taken, " + Seconds(kLatestMs) +
                          " at most");
  if (said.empty())
    Say("     held " + Seconds(kHeldMs) + " (2 s, and one and a half times the " + Seconds(aloneMs) +
        " a fetch took with the name free); the text moved " + Seconds(took) + " after the name was taken");
  return said;
}

// ---------------------------------------------------------------------------
// Where nvfetch's output fails

namespace {

/// A fetch whose output failed: exit status 1, and the failure report on
/// standard error, never in the text's channel.
std::string CheckOutputFailure(const RunResult &r, const char *what) {
  std::string differs;
  if (r.timedOut) differs = "no end within its time, ended by the self-test";
  if (r.exitCode != 1)
    differs = Join(differs, "exit status " + std::to_string(r.exitCode) + " (expected 1)");
  if (!r.out.empty()) differs = Join(differs, "standard output: \"" + ShowBytes(r.out, 80) + "\"");
  const std::string report = CheckSystemErrorReport(r.err, "Input/output error", "nvfetch.exe");
  if (!report.empty())
    differs = Join(differs, "standard error: \"" + ShowBytes(r.err, 160) + "\": " + report);
  return differs.empty() ? "" : std::string(what) + ": " + differs;
}

}  // namespace

// nvfetch with an output that has closed (a pipe whose reader has gone) and
// one that refuses every write (a file open for reading only): the text
// cannot arrive, and the run must say so by its exit status and a report on
// standard error.
std::string FetchToAFailingOutput() {
  const std::string text = "a text with nowhere to go";
  SetEditor(EditorWith(text, 0, text.size()));
  std::string said = CheckOutputFailure(RunProgram(FetchPlan(OUTPUT_BROKEN_PIPE)),
                                        "to a pipe whose reader has gone");

  const std::string path = WriteScratchFile("read-only.out", "");
  SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
  OwnedHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               &inheritable, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid())
    return Join(said, "could not open a file to read: error " + std::to_string(GetLastError()));
  RunPlan plan = FetchPlan(OUTPUT_HANDLE);
  plan.outputHandle = file.handle;
  const RunResult r = RunProgram(plan);
  file.Close();
  said = Join(said, CheckOutputFailure(r, "to a file it may not write"));
  if (!ReadWholeFile(path).empty()) said = Join(said, "the file it may not write was written");
  DeleteFileA(path.c_str());
  return Join(said, CheckText("the editor's text", text, EditorText()));
}

// ---------------------------------------------------------------------------
// /utf8: this system's own conversion

namespace {

/// Characters of an ANSI code page, and the same characters in UTF-8, as the
/// code page's published table gives them.
struct CodePageSample {
  UINT codePage;
  const char *ansi;
  const char *utf8;
};

// 932: three kanji, two half-width kana, a circled digit (an NEC special
// character), two characters whose trail byte reads as '\' on its own, and
// the wave dash and reverse solidus as 932 has them (U+FF5E and U+FF3C, where
// other tables of Shift_JIS give U+301C and U+005C). 1252: a Latin letter,
// and the euro sign and quotation marks that 1252 puts in 0x80 to 0x9F.
const CodePageSample kCodePageSamples[] = {
    {932, "\x93\xFA\x96\x7B\x8C\xEA \xB6\xC5 \x87\x40 \x83\x5C\x95\x5C \x81\x60\x81\x5F\r\n",
     "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xEF\xBD\xB6\xEF\xBE\x85 \xE2\x91\xA0 \xE3\x82\xBD\xE8\xA1\xA8 "
     "\xEF\xBD\x9E\xEF\xBC\xBC\r\n"},
    {1252, "caf\xE9 \x80 \x93quoted\x94\r\n", "caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x9Cquoted\xE2\x80\x9D\r\n"},
};

const char kUtf8Bom[] = "\xEF\xBB\xBF";

RunPlan WithUtf8(RunPlan plan) {
  plan.args = "/utf8 " + plan.args;
  return plan;
}

/// A code page that is UTF-8 itself: /utf8 changes nothing, either way.
std::string Utf8OnAUtf8CodePage() {
  const std::string text = "caf\xC3\xA9 \xE2\x82\xAC \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80\r\n";
  SetEditor(EditorWith(text, 0, text.size()));
  std::string said = Labelled("nvfetch /utf8", CheckRun(RunProgram(WithUtf8(FetchPlan())), text, ""));
  SetEditor(EditorWith("before"));
  const RunResult fed = RunProgram(WithUtf8(FeedPlan(INPUT_PIPE, text, false)));
  said = Join(said, Labelled("nvfeed /utf8", CheckRun(fed, "", "")));
  return Join(said, CheckText("the editor's text after the feed", text, EditorText()));
}

}  // namespace

// /utf8 both ways on this system's ANSI code page, by the system's own
// tables: a sample of the code page's characters (with a byte-order mark
// before the fed text, which is dropped), and a character no code page but
// UTF-8 holds refused, nothing delivered. On code page 932 also bytes that
// are no character refused by the fetch, and a character with two codes
// fed, which must come back as one of them. (nvfeed's reports go to
// standard output, nvfetch's to standard error.)
std::string Utf8BothWays() {
  const UINT acp = GetACP();
  if (acp == 65001) return Utf8OnAUtf8CodePage();
  std::string ansi = "ASCII as it is: ~\\|{}\r\n", utf8 = ansi;
  bool sampled = false;
  for (const CodePageSample &sample : kCodePageSamples) {
    if (sample.codePage != acp) continue;
    ansi += sample.ansi;
    utf8 += sample.utf8;
    sampled = true;
  }
  const std::string codePage = "code page " + std::to_string(acp);

  SetEditor(EditorWith(ansi, 0, ansi.size()));
  std::string said = Labelled("nvfetch /utf8", CheckRun(RunProgram(WithUtf8(FetchPlan())), utf8, ""));
  said = Join(said, CheckText("the editor's text after the fetch", ansi, EditorText()));

  SetEditor(EditorWith("before"));
  const RunResult fed = RunProgram(WithUtf8(FeedPlan(INPUT_PIPE, kUtf8Bom + utf8, false)));
  said = Join(said, Labelled("nvfeed /utf8", CheckRun(fed, "", "")));
  said = Join(said, CheckText("the editor's text after the feed", ansi, EditorText()));

  const std::string lacked = "ok \xF0\x9F\x98\x80 end";
  const std::string lackedReport =
      FailureReport("Not in code page", "nvfeed.exe", "run",
                    "The input's character U+1F600 at byte 3 has no code in " + codePage +
                        "; nothing was delivered.");
  SetEditor(EditorWith("kept"));
  said = Join(said, Labelled("nvfeed /utf8 with U+1F600",
                             CheckRun(RunProgram(WithUtf8(FeedPlan(INPUT_PIPE, lacked, false))),
                                      lackedReport, "", 1)));
  said = Join(said, CheckText("the editor's text after U+1F600", "kept", EditorText()));

  if (acp == 932) {
    // A code that no character has, in a text the system measures whole;
    // and a lone lead byte at the text's end, delivered by an editor that
    // measures four bytes (Wine measures such a text one byte short, and
    // the text would never be taken whole there).
    struct {
      const char *what, *text, *delivered, *first;
    } refusals[] = {
        {"0x85 0x40", "\x82\xA0\x85\x40x", "", "at byte 2 (0x85 0x40)"},
        {"a lone lead byte", "abcd", "abc\x82", "at byte 3 (0x82)"},
    };
    for (const auto &refusal : refusals) {
      StubEditorConfig config = EditorWith(refusal.text);
      if (*refusal.delivered != '\0') {
        config.get[0].delivery = DELIVER_RAW;
        config.get[0].raw = refusal.delivered;
      }
      SetEditor(config);
      const std::string report =
          FailureReport("Not a character", "nvfetch.exe", "run",
                        std::string("The editor's text holds bytes that are no character of code page 932, the "
                                    "first ") +
                            refusal.first + "; nothing was written.");
      said = Join(said, Labelled(std::string("nvfetch /utf8 of ") + refusal.what,
                                 CheckRun(RunProgram(WithUtf8(FetchPlan())), "", report, 1)));
    }

    // U+7E8A: 0xED40 among the NEC-selected IBM extensions, 0xFA5C among
    // the IBM extensions. Windows chooses; either is the character.
    SetEditor(EditorWith("before"));
    const RunResult twoCodes = RunProgram(WithUtf8(FeedPlan(INPUT_PIPE, "\xE7\xBA\x8A", false)));
    said = Join(said, Labelled("nvfeed /utf8 of U+7E8A", CheckRun(twoCodes, "", "")));
    const std::string got = EditorText();
    if (got == "\xFA\x5C" || got == "\xED\x40")
      Say(std::string("     U+7E8A was fed as ") + (got[0] == '\xFA' ? "0xFA5C" : "0xED40"));
    else
      said = Join(said, "U+7E8A was fed as \"" + ShowBytes(got, 16) + "\", not 0xFA5C or 0xED40");
  }
  if (!sampled && said.empty())
    Say("     " + codePage + ": ASCII and the refusal only; the self-test holds no sample of its characters");
  return said;
}

// ---------------------------------------------------------------------------
// A tool that died in its transfer

// A tool killed while the editor handles its message, with nobody queued
// behind it: its turn dies with it, and only the sign it leaves on the
// window tells the next tool. The editor stays inside the dead message,
// answering other messages meanwhile, until a transfer that arrives
// meanwhile is done, or for 9 s (the most a tool's 10-s wait covers, with
// the half second before the next feed starts); only then does it open the
// block by its name. A feed that went ahead at once would be handled inside
// the dead message, whatever the machine's speed, and the dead message would
// then take the feed's block: a dead put its bytes, a dead get writing into
// it. The next feed, started half a second after the kill, must let the dead
// message run out and then hand over its text whole and once, not inside
// the dead message; its time says how long it waited.
std::string FeedAfterAKilledTool(bool killFeed) {
  const std::string dead = MakeText(1194, 44), fed = MakeText(32u << 20, 45);
  StubEditorConfig config = EditorWith("initial text", 0, 12);  // puts in mode 0: the whole text
  config.transferDelayMs = 9000;
  config.delayUntilAnother = true;
  SetEditor(config);
  const UINT victimMessage = killFeed ? kEdmPutText : kEdmGetText;
  const size_t before = StubArrivals(Editor, victimMessage);
  RunPlan victimPlan = killFeed ? FeedPlan(INPUT_PIPE, dead, false) : FetchPlan();
  victimPlan.killWhen = [before, victimMessage] { return StubArrivals(Editor, victimMessage) > before; };
  const RunResult victim = RunProgram(victimPlan);
  if (!victim.killed)
    return "the tool to be killed never reached the editor's message: " + CheckRun(victim, "", "");
  config.transferDelayMs = 0;  // the next feed's own put is handled at once
  SetEditor(config);
  Sleep(500);

  const DWORD started = GetTickCount();
  RunPlan next = FeedPlan(INPUT_PIPE, fed, false);
  next.timeoutMs = 6 * kToolMs;
  const RunResult r = RunProgram(next);
  const DWORD took = GetTickCount() - started;
  std::string said = CheckRun(r, "", "");
  int whole = 0, other = 0, inside = 0;
  for (const StubRecord &record : TakeStubRecords(Editor)) {
    if (record.message != kEdmPutText || !record.blockOpened) continue;
    whole += record.received == fed;
    other += record.received != fed && record.received != dead;
    inside += record.received == fed && record.insideAnother;
  }
  if (inside > 0) said = Join(said, "the editor was handed the feed's text inside the killed tool's message");
  if (whole != 1) said = Join(said, "the editor was handed the feed's text " + Times(whole) + ", not once");
  if (other > 0) said = Join(said, "the editor was handed bytes of no whole text " + Times(other));
  said = Join(said, CheckText("the editor's text", fed, EditorText()));
  Say(std::string("     the feed after the killed ") + (killFeed ? "feed" : "fetch") + " took " +
      Seconds(took));
  return said;
}

std::string FeedAfterAKilledFeed() { return FeedAfterAKilledTool(true); }
std::string FeedAfterAKilledFetch() { return FeedAfterAKilledTool(false); }
