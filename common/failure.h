// The failures a tool raises where its work cannot end whole. They travel up
// to the tool's run (tool_run.h), which ends the run with a report and exit
// status 1, or, for a window that has gone, with the window-handle error.
// This is the bottom of the shared library: it needs nothing of the rest, and
// no Windows header, so the pure rules may raise them too.
#pragma once

#include <cstdint>
#include <string>

/// A failure that nothing handles: it ends the run with the failure report.
struct ToolFailure {
  const char *kind;     // "Input/output error", ...
  uint32_t code;        // error code, 0 when there is none
  const char *where;    // the routine and step where it arose
  const char *ownText;  // words for a code of the tool's own; null for a system error
  std::string text;     // the report's own words for a failure without a code
};

/// Raises an input/output failure with error `code`: a system error, or with
/// `ownText` a code of the tool's own.
[[noreturn]] void RaiseIoFailure(uint32_t code, const char *where, const char *ownText = nullptr);

/// Raises a failure of `kind` that no error code describes, told in `text`.
[[noreturn]] void RaiseFailure(const char *kind, const char *where, const std::string &text);

/// Raises the failure of a text that no block the editor can take holds:
/// such a text cannot be moved at all.
[[noreturn]] void RaiseTextTooLarge(const char *where);

/// The editor window is no editor main window any more (closed after the
/// run's first look at it, before anything was moved): the run ends as for a
/// wrong "/w=" window, with the window-handle error on standard error.
struct WindowGone {};
[[noreturn]] void RaiseWindowGone();

/// What it means that the run is stopped from outside (Ctrl+C, Ctrl+Break,
/// its console closed) at the point it has reached: where, and what may have
/// happened. A run sets its point as it goes; a stop, on a thread of its own,
/// reads it and ends the run with that report.
struct StopPoint {
  const char *where;
  const char *text;
};
void SetStopPoint(const StopPoint *point);
const StopPoint *CurrentStopPoint();
