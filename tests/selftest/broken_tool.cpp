// A broken copy of a tool, for the self-test's runs that must fail. It stands
// in the tool's place (nvfetch.exe or nvfeed.exe) with the real tool under
// the same name in the folder "real" beside it (so that its reports name the
// tool as users know it), and breaks it in the way NV_BROKEN names:
//
//   nvfetch: drop-last-byte, add-crlf, print-twice, stop-at-64k (its text);
//            report-to-stdout (its standard error goes to standard output);
//            give-up-at-once (a held block name is given up without waiting);
//            silent-on-console (writes nothing when its output is a console);
//            ctrl-c-when-held (presses Ctrl+C for the user while the block
//            name is held)
//   nvfeed:  deliver-nothing (reads its input, ends with 0); lf-to-crlf and
//            drop-last-byte (the input it passes on)
//   either:  hang (never ends)
//
// Anything else passes the real tool through unchanged.
#include <cstdlib>
#include <cstring>
#include <string>

#include "failure_report.h"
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
  if (!CreateProcessA(real.c_str(), &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &si, &pi))
    return 99;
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

bool BlockHeldFor(DWORD ms) {
  for (DWORD waited = 0; waited < ms; waited += 100) {
    if (!BlockHeld()) return false;
    Sleep(100);
  }
  return BlockHeld();
}

}  // namespace

int main() {
  const std::string broken = Broken();
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (broken == "hang") Sleep(INFINITE);
  if (broken == "silent-on-console" && GetFileType(out) == FILE_TYPE_CHAR) return 0;
  if (broken == "give-up-at-once" && BlockHeld()) {
    const std::string report = FormatFailureReport(
        "Busy block", "nvfetch.exe", "GetText",
        "The editor's block " + BlockName() + " stayed busy for 10 s; no text was moved.");
    WriteAll(GetStdHandle(STD_ERROR_HANDLE), report);
    return 1;
  }
  // A user's Ctrl+C, reaching every program on the console, while the block
  // name is held by another process: held for 1.5 s on end, which no
  // transfer of another tool takes (they do when four feeds and four
  // fetches go at once).
  if (broken == "ctrl-c-when-held" && BlockHeldFor(1500)) {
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
  if (broken == "report-to-stdout") {
    std::string text, report;
    const DWORD code = RunReal(nullptr, &text, &report);
    WriteAll(out, text + report);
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
