// A broken copy of a tool, for the self-test's runs that must fail. It stands
// in the tool's place (nvfetch.exe or nvfeed.exe) with the real tool under
// the same name in the folder "real" beside it (so that its reports name the
// tool as users know it), and breaks it in the way NV_BROKEN names:
//
//   nvfetch: drop-last-byte, add-crlf, print-twice, stop-at-64k (its text);
//            report-to-stdout (a failure report goes to standard output);
//            exit-zero (ends with exit status 0 whatever happened);
//            give-up-at-once (a held block name is given up without waiting);
//            late-give-up (a held block name is waited for 6 s more than it
//            should be); use-held-block (where the block name is held, the
//            text is asked for in the block that holds it, which the tool
//            did not make);
//            silent-on-console (writes nothing when its output is a console);
//            spaces-on-console, blank-line-on-console (adds a space at the
//            end of each line, or a blank line at the end, on a console);
//            hold-output (leaves a process holding its standard output and
//            error for 90 s after it ends);
//            ctrl-c-when-held (presses Ctrl+C for the user while the block
//            name is held)
//   nvfeed:  deliver-nothing (reads its input, ends with 0); lf-to-crlf and
//            drop-last-byte (the input it passes on); delete-sign (deletes
//            the sign a tool that died in its transfer leaves on the window,
//            so the real tool never sees it); hold-input (leaves a process
//            holding its standard input, unread, for 10 minutes, and passes
//            on only the first 64 KiB)
//   either:  hang (never ends)
//
// Anything else passes the real tool through unchanged. The real tool runs
// in a job that ends with this program, so that killing the broken copy
// kills the tool, as killing the tool itself would.
#include <cstdlib>
#include <cstring>
#include <string>

// Job objects came with Windows 2000; the broken copies run only under Wine,
// never on a user's system.
#undef _WIN32_WINNT
#define _WIN32_WINNT 0x0500

#include "editor_link.h"
#include "failure_report.h"
#include "roles.h"
#include "text_block.h"
#include "win32.h"

namespace {

std::string Broken() {
  char value[64] = {0};
  return GetEnvironmentVariableA("NV_BROKEN", value, sizeof value) ? value : "";
}

std::string ReadAll(HANDLE from) {
  std::string bytes;
  char buffer[65536];
  DWORD n = 0;
  while (ReadFile(from, buffer, sizeof buffer, &n, nullptr) && n > 0) bytes.append(buffer, n);
  return bytes;
}

void WriteAll(HANDLE to, const std::string &bytes) {
  DWORD n = 0;
  for (size_t at = 0; at < bytes.size(); at += n)
    if (!WriteFile(to, bytes.data() + at, static_cast<DWORD>(bytes.size() - at), &n, nullptr)) return;
}

/// A pipe of which only the real tool's end is inheritable: a tool that
/// inherits the writing end of its own input never sees that input end.
void MakePipe(HANDLE *read, HANDLE *write, bool childReads) {
  CreatePipe(read, write, nullptr, 0);
  HANDLE *child = childReads ? read : write;
  const HANDLE self = GetCurrentProcess();
  DuplicateHandle(self, *child, self, child, 0, TRUE, DUPLICATE_SAME_ACCESS | DUPLICATE_CLOSE_SOURCE);
}

/// The real tool, run with this program's arguments. `input`, when given,
/// is written to its standard input through a pipe (else it takes ours);
/// `out` and `err`, when given, take what it writes there (else it writes to
/// ours). Returns its exit status.
DWORD RunReal(const std::string *input, std::string *out, std::string *err) {
  char self[MAX_PATH] = {0};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string real = self;
  real.insert(real.find_last_of('\\') + 1, "real\\");
  const char *line = GetCommandLineA();
  const char *rest = line[0] == '"' ? strchr(line + 1, '"') : strchr(line, ' ');
  std::string commandLine = "\"" + real + "\"" + (rest ? (rest[0] == '"' ? rest + 1 : rest) : "");

  HANDLE inRead = nullptr, inWrite = nullptr, outRead = nullptr, outWrite = nullptr,
         errRead = nullptr, errWrite = nullptr;
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  if (input) {
    MakePipe(&inRead, &inWrite, true);
    si.hStdInput = inRead;
  }
  if (out) {
    MakePipe(&outRead, &outWrite, false);
    si.hStdOutput = outWrite;
  }
  if (err) {
    MakePipe(&errRead, &errWrite, false);
    si.hStdError = errWrite;
  }
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessA(real.c_str(), &commandLine[0], nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                      nullptr, &si, &pi))
    return 99;
  // Its job's last handle is ours: when this program ends, killed or not,
  // the real tool ends with it.
  const HANDLE job = CreateJobObjectA(nullptr, nullptr);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (job == nullptr ||
      !SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits) ||
      !AssignProcessToJobObject(job, pi.hProcess)) {
    TerminateProcess(pi.hProcess, 98);
    return 98;
  }
  ResumeThread(pi.hThread);
  // Our copies of its ends go, so that each pipe ends with it; the writing
  // end of its input stays ours alone once written and closed.
  for (HANDLE h : {inRead, outWrite, errWrite})
    if (h) CloseHandle(h);
  if (input) {
    WriteAll(inWrite, *input);
    CloseHandle(inWrite);
  }
  // Standard error is small (a report); standard output is read to its end
  // first.
  if (out) *out = ReadAll(outRead);
  if (err) *err = ReadAll(errRead);
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  for (HANDLE h : {outRead, errRead, pi.hThread, pi.hProcess})
    if (h) CloseHandle(h);
  return code;
}

/// Starts a copy of this program that sleeps for `ms`, holding our standard
/// input (`input`), or our standard output and error (`outputs`), and none
/// of the others; then it ends.
void LeaveAHolder(DWORD ms, bool input, bool outputs) {
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE), out = GetStdHandle(STD_OUTPUT_HANDLE),
               err = GetStdHandle(STD_ERROR_HANDLE);
  for (HANDLE h : {in, out, err}) SetHandleInformation(h, HANDLE_FLAG_INHERIT, 0);
  if (input) SetHandleInformation(in, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  if (outputs)
    for (HANDLE h : {out, err}) SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  char self[MAX_PATH] = {0};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string commandLine = "\"" + std::string(self) + "\" /broken-sleep=" + std::to_string(ms);
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = input ? in : nullptr;
  si.hStdOutput = outputs ? out : nullptr;
  si.hStdError = outputs ? err : nullptr;
  PROCESS_INFORMATION pi = {};
  if (CreateProcessA(self, &commandLine[0], nullptr, nullptr, TRUE, DETACHED_PROCESS, nullptr, nullptr,
                     &si, &pi)) {
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  for (HANDLE h : {in, out, err}) SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
}

/// The window handle of the "/w=" option, 0 when there is none.
unsigned long WindowOption() {
  const char *w = strstr(GetCommandLineA(), "/w=");
  return w ? strtoul(w + 3, nullptr, 10) : 0;
}

std::string BlockName() { return FormatBlockName(static_cast<uint32_t>(WindowOption())); }

/// Whether the editor's block name is taken by another process.
bool BlockHeld() {
  OwnedHandle block(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 1,
                                       BlockName().c_str()));
  return !block.Valid() || GetLastError() == ERROR_ALREADY_EXISTS;
}

/// Whether the block that holds the name is the self-test's brief holder's
/// (which lets it go by itself), not one held for good.
bool HeldBriefly() {
  OwnedHandle block(OpenFileMappingA(FILE_MAP_READ, FALSE, BlockName().c_str()));
  if (!block.Valid()) return false;
  MappedView view(MapViewOfFile(block.handle, FILE_MAP_READ, 0, 0, 0));
  return view.data != nullptr &&
         memcmp(view.data, kBriefHoldMark, sizeof kBriefHoldMark) == 0;
}

bool BlockHeldFor(DWORD ms) {
  for (DWORD waited = 0; waited < ms; waited += 100) {
    if (!BlockHeld()) return false;
    Sleep(100);
  }
  return BlockHeld();
}

/// A fetch made in the block that holds the name (someone else's): the
/// text the editor writes there for mode 1, else for mode 0, is printed.
int FetchInHeldBlock() {
  OwnedHandle block(OpenFileMappingA(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, BlockName().c_str()));
  if (!block.Valid()) return 97;
  const HWND editor = WindowFromValue(static_cast<uint32_t>(WindowOption()));
  for (WPARAM mode : {1, 0}) {
    MappedView view(MapViewOfFile(block.handle, FILE_MAP_WRITE, 0, 0, 0));
    if (view.data == nullptr) return 97;
    MEMORY_BASIC_INFORMATION info = {};
    VirtualQuery(view.data, &info, sizeof info);
    memset(view.data, 0, info.RegionSize);
    if ((SendMessageA(editor, EDM_GETTEXT, mode, 0) & 0xFF) == 0) continue;
    const char *text = static_cast<const char *>(view.data);
    const std::string got(text, MeasureBlockText(text, info.RegionSize));
    if (got.empty()) continue;
    WriteAll(GetStdHandle(STD_OUTPUT_HANDLE), got);
    return 0;
  }
  return 0;
}

/// The real tool's report when the block name stays held, and its status.
int GiveUpOnHeldBlock() {
  const std::string report =
      FormatFailureReport("Busy block", "nvfetch.exe", "GetText",
                          "The editor's block " + BlockName() + " stayed busy for 10 s; no text was moved.");
  WriteAll(GetStdHandle(STD_ERROR_HANDLE), report);
  return 1;
}

}  // namespace

int main() {
  const char *sleep = strstr(GetCommandLineA(), " /broken-sleep=");
  if (sleep != nullptr) {
    Sleep(strtoul(sleep + strlen(" /broken-sleep="), nullptr, 10));
    return 0;
  }
  const std::string broken = Broken();
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (broken == "hang") Sleep(INFINITE);
  if (broken == "hold-output") LeaveAHolder(90000, false, true);
  if (broken == "exit-zero") {
    RunReal(nullptr, nullptr, nullptr);
    return 0;
  }
  if (broken == "delete-sign") {
    const std::string sign = BlockName() + "_Busy";
    for (ATOM atom; (atom = GlobalFindAtomA(sign.c_str())) != 0;) GlobalDeleteAtom(atom);
  }
  if (broken == "hold-input" && GetFileType(GetStdHandle(STD_INPUT_HANDLE)) == FILE_TYPE_PIPE) {
    std::string first(65536, '\0');
    DWORD n = 0;
    size_t got = 0;
    while (got < first.size() &&
           ReadFile(GetStdHandle(STD_INPUT_HANDLE), &first[got], static_cast<DWORD>(first.size() - got), &n,
                    nullptr) &&
           n > 0)
      got += n;
    first.resize(got);
    LeaveAHolder(600000, true, false);
    return static_cast<int>(RunReal(&first, nullptr, nullptr));
  }
  if (broken == "silent-on-console" && GetFileType(out) == FILE_TYPE_CHAR) return 0;
  // Waits for a held name as the tool does, up to 10 s, and then 6 s more:
  // gives it up that late, or then moves the text.
  if (broken == "late-give-up" && BlockHeld()) {
    BlockHeldFor(10000);
    Sleep(6000);
    if (BlockHeld()) return GiveUpOnHeldBlock();
  }
  if (broken == "use-held-block" && BlockHeld()) return FetchInHeldBlock();
  if (broken == "give-up-at-once" && BlockHeld()) return GiveUpOnHeldBlock();
  // A user's Ctrl+C, reaching every program on the console, while the block
  // name is held by another process: held for 3 s on end, which no
  // transfer of another tool takes (they do when four feeds and four
  // fetches go at once), and not by the holder that lets it go by itself.
  if (broken == "ctrl-c-when-held" && !HeldBriefly() && BlockHeldFor(3000)) {
    GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    Sleep(30000);
    return 0;
  }
  // What a broken feed passes on (a console as input is passed as it is).
  const bool feedBreaks = broken == "deliver-nothing" || broken == "lf-to-crlf" ||
                          broken == "drop-last-byte-fed";
  if (feedBreaks && GetFileType(GetStdHandle(STD_INPUT_HANDLE)) != FILE_TYPE_CHAR) {
    std::string input = ReadAll(GetStdHandle(STD_INPUT_HANDLE));
    if (broken == "deliver-nothing") return 0;
    if (broken == "drop-last-byte-fed" && !input.empty()) input.pop_back();
    if (broken == "lf-to-crlf") {
      std::string converted;
      for (size_t i = 0; i < input.size(); ++i) {
        if (input[i] == '\n' && (i == 0 || input[i - 1] != '\r')) converted += '\r';
        converted += input[i];
      }
      input.swap(converted);
    }
    return static_cast<int>(RunReal(&input, nullptr, nullptr));
  }
  // A failure report (exit status 1) follows the text on standard output;
  // the messages, which end with 0, stay on standard error.
  if (broken == "report-to-stdout") {
    std::string text, report;
    const DWORD code = RunReal(nullptr, &text, &report);
    if (code == 1) {
      WriteAll(out, text + report);
    } else {
      WriteAll(out, text);
      WriteAll(GetStdHandle(STD_ERROR_HANDLE), report);
    }
    return static_cast<int>(code);
  }
  const bool consoleBreaks = broken == "spaces-on-console" || broken == "blank-line-on-console";
  if (consoleBreaks && GetFileType(out) == FILE_TYPE_CHAR) {
    std::string text;
    const DWORD code = RunReal(nullptr, &text, nullptr);
    if (broken == "blank-line-on-console") text += "\r\n";
    if (broken == "spaces-on-console") {
      std::string padded;
      for (size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "\r\n") == 0) padded += ' ';
        padded += text[i];
      }
      text.swap(padded);
    }
    WriteAll(out, text);
    return static_cast<int>(code);
  }
  const bool textBreaks = broken == "drop-last-byte" || broken == "add-crlf" ||
                          broken == "print-twice" || broken == "stop-at-64k";
  if (!textBreaks) return static_cast<int>(RunReal(nullptr, nullptr, nullptr));
  std::string text;
  const DWORD code = RunReal(nullptr, &text, nullptr);
  if (broken == "drop-last-byte" && !text.empty()) text.pop_back();
  if (broken == "add-crlf") text += "\r\n";
  if (broken == "print-twice") text += text;
  if (broken == "stop-at-64k" && text.size() > 65536) text.resize(65536);
  WriteAll(out, text);
  return static_cast<int>(code);
}
