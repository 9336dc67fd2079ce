#include "tool_common.h"

#include <algorithm>
#include <new>

#include "ansi_text.h"
#include "cmdline.h"
#include "editor_link.h"
#include "failure_report.h"
#include "messages.h"

namespace {

// The code a console device of unknown type fails with, and what it means.
const DWORD kNotOpenForOutput = 105;
const char kNotOpenForOutputText[] = "The console device is not open for output";

// A block's size is a 32-bit count that includes the text's NUL.
const char kTextTooLargeText[] =
    "No block the editor can take holds a text of 4 GiB - 1 bytes (4294967295) or more.";

void LowerCaseAnsi(std::string &text) {
  if (!text.empty()) CharLowerBuffA(&text[0], static_cast<DWORD>(text.size()));
}

std::vector<std::string> CurrentArguments() { return SplitArguments(GetCommandLineA()); }

/// The running program's file name without its folder.
std::string ProgramName() {
  char path[MAX_PATH + 1] = {0};
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  return FileNameOfPath(std::string(path, n), IsAnsiLeadByte);
}

/// The system's own text for error `code`: in English where the system has
/// it, else in the system's language (a Japanese Windows 95 has only that).
std::string SystemText(DWORD code) {
  char buffer[512];
  const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  DWORD n = FormatMessageA(flags, nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT), buffer,
                           sizeof buffer, nullptr);
  if (n == 0) n = FormatMessageA(flags, nullptr, code, 0, buffer, sizeof buffer, nullptr);
  return std::string(buffer, n);
}

/// The handle the failure report goes to. A report written into a fetched
/// text's pipe or file would pass for the text, so away from the data it goes
/// to standard error unless standard output is a console. Only a console has
/// a console mode: another character device (NUL, a serial port) is data.
HANDLE FailureReportHandle(FailureChannel channel) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (channel == FAILURE_ON_STANDARD_OUTPUT) return out;
  DWORD mode = 0;
  if (IsUsableHandle(out) && GetFileType(out) == FILE_TYPE_CHAR && GetConsoleMode(out, &mode))
    return out;
  return GetStdHandle(STD_ERROR_HANDLE);
}

/// Writes the failure report. Its channel may be the very thing that failed;
/// then the report is lost and the exit status alone tells.
void WriteFailureReport(FailureChannel channel, const char *kind, const char *where,
                        const std::string &text) {
  const std::string report = FormatFailureReport(kind, ProgramName(), where, text);
  HANDLE handle = FailureReportHandle(channel);
  DWORD written = 0;
  if (IsUsableHandle(handle))
    WriteFile(handle, report.data(), static_cast<DWORD>(report.size()), &written, nullptr);
}

}  // namespace

bool IsAnsiLeadByte(unsigned char byte) { return IsDBCSLeadByte(byte) != 0; }

int32_t GetArgCount() { return static_cast<int32_t>(CurrentArguments().size()); }

std::string GetArg(int32_t n) {
  std::vector<std::string> args = CurrentArguments();
  if (n < 1 || static_cast<size_t>(n) > args.size()) return std::string();
  return args[n - 1];
}

int32_t GetWindowOption(const std::string &prefix) {
  return ReadWindowOption(CurrentArguments(), prefix, LowerCaseAnsi);
}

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

void RaiseIoFailure(DWORD code, const char *where, const char *ownText) {
  throw ToolFailure{"Input/output error", code, where, ownText, std::string()};
}

void RaiseFailure(const char *kind, const char *where, const std::string &text) {
  throw ToolFailure{kind, 0, where, nullptr, text};
}

void RaiseTextTooLarge(const char *where) {
  RaiseFailure("Text too large", where, kTextTooLargeText);
}

void RaiseWindowGone() { throw WindowGone(); }

bool IsNtFamily() {
  OSVERSIONINFOA version = {};
  version.dwOSVersionInfoSize = sizeof version;
  return !GetVersionExA(&version) || version.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

int RunTool(void (*driver)(), FailureChannel channel) {
  // A console run: no system message boxes, failures are reported as text.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  try {
    try {
      StartEditorLink();
      driver();
    } catch (const WindowGone &) {
      ReportError(MSG_WINDOW_HANDLE_ERROR);
    }
    return 0;
  } catch (const ToolFailure &failure) {
    if (!failure.text.empty()) {
      WriteFailureReport(channel, failure.kind, failure.where, failure.text);
    } else {
      const std::string system = failure.ownText ? std::string() : SystemText(failure.code);
      WriteFailureReport(channel, failure.kind, failure.where,
                         FailureText(failure.code, failure.ownText, system));
    }
  } catch (const std::bad_alloc &) {
    WriteFailureReport(channel, "Out of memory", "run", "Not enough memory to hold the text.");
  } catch (...) {
    WriteFailureReport(channel, "Unexpected failure", "run",
                       "The run ended without finishing its work.");
  }
  return 1;
}
