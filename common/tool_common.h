// What both tools share besides the editor link: their view of the command
// line and the one-message error report on standard error.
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

/// Whether an argument, as a whole, is the switch `name` (letter case
/// ignored), in any position.
bool GetSwitch(const std::string &name);

/// Writes `message` and CR LF to standard error, provided the console device
/// can be opened. Returns only on success; any failed step ends the run as an
/// unhandled input/output failure.
void ReportError(const std::string &message);

/// The ANSI code page's lead-byte test, for the pure rules that read its
/// double-byte characters.
bool IsAnsiLeadByte(unsigned char byte);

/// Whether the system is of the NT family (else the 95 family, or Win32s).
bool IsNtFamily();
