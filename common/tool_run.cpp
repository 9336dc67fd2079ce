#include "tool_run.h"

#include <new>
#include <string>

#include "ansi_text.h"
#include "editor_link.h"
#include "failure.h"
#include "failure_report.h"
#include "messages.h"
#include "tool_common.h"
#include "win32.h"

namespace {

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

// The run's failure channel, for a stop's report.
FailureChannel RunChannel = FAILURE_ON_STANDARD_OUTPUT;

/// Ctrl+C, Ctrl+Break or the console closed, on a thread of the system's
/// while the run may be anywhere, inside a message to the editor too. The
/// system's own ending says nothing, with a status that means success under
/// Wine; so the run ends here with a report of what may have happened, and
/// exit status 1. Nothing of the run is undone: a sign on the editor's window
/// stays, as for a tool that was killed, and the next tool lets the editor's
/// message run out.
BOOL WINAPI StopRun(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
    return FALSE;
  static LONG stopping = 0;
  if (InterlockedExchange(&stopping, 1) != 0) return TRUE;  // the first stop ends the run
  const StopPoint *point = CurrentStopPoint();
  const FailureChannel channel = RunChannel;
  WriteFailureReport(channel, "Stopped", point->where, point->text);
  ExitProcess(1);
}

}  // namespace

int RunTool(void (*driver)(), FailureChannel channel) {
  // A console run: no system message boxes, failures are reported as text.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  RunChannel = channel;
  SetConsoleCtrlHandler(StopRun, TRUE);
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
