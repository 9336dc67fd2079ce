// What both tools share besides the editor link: their view of the command
// line, the one-message error report on standard error, and the way a
// failure that nothing handles ends a run.
#pragma once

#include <cstdint>
#include <string>

#include "win32.h"

/// Number of arguments after the program name (0 when there are none).
int32_t GetArgCount();

/// Argument `n`, counted from 1; the empty string when there is no such one.
std::string GetArg(int32_t n);

/// The window handle that the first argument beginning with `prefix` names
/// (letter case ignored); 0 when there is none.
int32_t GetWindowOption(const std::string &prefix);

/// Writes `message` and CR LF to standard error, provided the console device
/// can be opened. Returns only on success; any failed step ends the run as an
/// unhandled input/output failure.
void ReportError(const std::string &message);

/// The ANSI code page's lead-byte test, for the pure rules that read its
/// double-byte characters.
bool IsAnsiLeadByte(unsigned char byte);

/// A failure that nothing handles: it travels up to RunTool, which ends the
/// run with the failure report on standard output and exit status 1.
struct ToolFailure {
  const char *kind;     // "Input/output error", ...
  DWORD code;           // error code, 0 when there is none
  const char *where;    // the routine and step where it arose
  const char *ownText;  // words for a code of the tool's own; null for a system error
  std::string text;     // the report's own words for a failure without a code
};

/// Raises an input/output failure with error `code`: a system error, or with
/// `ownText` a code of the tool's own.
[[noreturn]] void RaiseIoFailure(DWORD code, const char *where, const char *ownText = nullptr);

/// Raises a failure of `kind` that no error code describes, told in `text`.
[[noreturn]] void RaiseFailure(const char *kind, const char *where, const std::string &text);

/// Raises the failure of a text that no block the editor can take holds:
/// such a text cannot be moved at all.
[[noreturn]] void RaiseTextTooLarge(const char *where);

/// The editor window is no editor main window any more (closed after the
/// run's first look at it): the run ends as for a wrong "/w=" window, with
/// the window-handle error on standard error, and nothing is moved.
struct WindowGone {};
[[noreturn]] void RaiseWindowGone();

/// Whether the system is of the NT family (else the 95 family, or Win32s).
bool IsNtFamily();

/// Where a tool's failure report goes.
enum FailureChannel {
  FAILURE_ON_STANDARD_OUTPUT,  // nvfeed: its standard output carries nothing else
  FAILURE_AWAY_FROM_DATA,      // nvfetch: standard output carries the text, so the report
                               // goes there only on a console, where a person reads it,
                               // and to standard error everywhere else
};

/// Runs a tool: the editor link's start-up step, then `driver`. Returns the
/// exit status: 0 when the driver returned (or the window had gone, which is
/// reported), 1 after an unhandled failure, whose report has gone to
/// `channel`.
int RunTool(void (*driver)(), FailureChannel channel);
