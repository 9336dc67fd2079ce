#include "tool_common.h"

#include <algorithm>

#include "cmdline.h"
#include "failure.h"

namespace {

// The code a console device of unknown type fails with, and what it means.
const DWORD kNotOpenForOutput = 105;
const char kNotOpenForOutputText[] = "The console device is not open for output";

void LowerCaseAnsi(std::string &text) {
  if (!text.empty()) CharLowerBuffA(&text[0], static_cast<DWORD>(text.size()));
}

std::vector<std::string> CurrentArguments() { return SplitArguments(GetCommandLineA()); }

}  // namespace

bool IsAnsiLeadByte(unsigned char byte) {
  // The code page does not change while a tool runs: its lead bytes are
  // asked once, since texts of any size are walked a character at a time.
  static bool lead[256];
  static bool known = false;
  if (!known) {
    for (int b = 0; b < 256; ++b) lead[b] = IsDBCSLeadByte(static_cast<BYTE>(b)) != 0;
    known = true;
  }
  return lead[byte];
}

int32_t GetArgCount() { return static_cast<int32_t>(CurrentArguments().size()); }

std::string GetArg(int32_t n) {
  std::vector<std::string> args = CurrentArguments();
  if (n < 1 || static_cast<size_t>(n) > args.size()) return std::string();
  return args[n - 1];
}

int32_t GetWindowOption(const std::string &prefix) {
  return ReadWindowOption(CurrentArguments(), prefix, LowerCaseAnsi);
}

bool GetSwitch(const std::string &name) { return HasSwitch(CurrentArguments(), name, LowerCaseAnsi); }

void ReportError(const std::string &message) {
  // The console device must be there, although the text goes to standard
  // error and the console itself receives nothing.
  HANDLE console = CreateFileA("CONOUT$", GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (console == INVALID_HANDLE_VALUE) RaiseIoFailure(GetLastError(), "ReportError (open console)");
  if (GetFileType(console) == FILE_TYPE_UNKNOWN) {
    CloseHandle(console);
    RaiseIoFailure(kNotOpenForOutput, "ReportError (console type)", kNotOpenForOutputText);
  }

  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  const std::string line = message + "\r\n";
  const size_t kMaxWrite = 128;
  for (size_t at = 0; at < line.size(); at += kMaxWrite) {
    DWORD written = 0;
    DWORD count = static_cast<DWORD>(std::min(kMaxWrite, line.size() - at));
    if (!WriteFile(err, line.data() + at, count, &written, nullptr))
      RaiseIoFailure(GetLastError(), "ReportError (write standard error)");
  }

  if (!CloseHandle(console)) RaiseIoFailure(GetLastError(), "ReportError (close console)");
}

bool IsNtFamily() {
  OSVERSIONINFOA version = {};
  version.dwOSVersionInfoSize = sizeof version;
  return !GetVersionExA(&version) || version.dwPlatformId == VER_PLATFORM_WIN32_NT;
}
