// What the self-test says: each line on standard output and, with
// /report=FILE, in the report file as it is said (CR LF), in plain ASCII.
#pragma once

#include <string>

#include "win32.h"

/// Makes the report file anew; false when it cannot be written, which is
/// found before the first case.
bool OpenReport(const std::string &path);

/// Closes the report file; false when a line could not be written to it.
bool CloseReport();

/// Whether every line so far reached the report file whole; when one did
/// not, `error` gets the system's error code for it (0 for a short write).
bool ReportWhole(unsigned long *error);

/// One line of the report.
void Say(const std::string &line);

/// From now on only the calling thread says anything: another thread's Say
/// waits for ever. The run is ending (Ctrl+C): a case whose tool the ending
/// killed must not report that as the tool's failure, nor after the last
/// line.
void SayOnlyFromHere();

/// Why the self-test cannot start or finish, on standard error. (No printf
/// to a stream: MinGW's would import the runtime's lock functions, which the
/// oldest msvcrt.dll is not known to have.)
void Complain(const std::string &why);

/// The system the report is about: Windows, code pages, WOW64, the tools.
void SayHeader(const char *version, const std::string &toolDir);

/// "12.3 s".
std::string Seconds(DWORD ms);
