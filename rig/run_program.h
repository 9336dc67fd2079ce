// Running the real tools as child processes, with the standard handles and
// the console that a case needs, and collecting what they write. Shared by
// the self-test and the end-to-end tests; nothing here knows of the system
// underneath (the end-to-end tests' Wine-only helpers are in their harness).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "win32.h"

enum InputKind {
  INPUT_NONE,        // no standard-input handle at all
  INPUT_PIPE,        // a Windows pipe; `input` (or `inputPieces`) is written, then the pipe closed
  INPUT_FILE,        // a disk file holding `input`
  INPUT_NUL_DEVICE,  // the NUL device
  INPUT_CONSOLE,     // the console's input (CONIN$)
  INPUT_HANDLE,      // `inputHandle`, an inheritable handle the caller made and keeps
};

enum OutputKind {
  OUTPUT_PIPE,         // a Windows pipe read to its end
  OUTPUT_FILE,         // a disk file, read back after the run
  OUTPUT_BROKEN_PIPE,  // a pipe whose reader has gone before the tool starts
  OUTPUT_NONE,         // no handle (null)
  OUTPUT_FULL_DISK,    // a file on a device that refuses every write (FullDevicePath)
  OUTPUT_CONSOLE,      // the console's screen (CONOUT$); nothing comes back
  OUTPUT_HANDLE,       // `outputHandle`, an inheritable handle the caller made and keeps
};

struct RunPlan {
  std::string exe;                       // full path of the program
  std::string args;                      // command line after the program name
  InputKind input = INPUT_NONE;
  std::string inputBytes;                // for INPUT_PIPE and INPUT_FILE
  std::vector<std::string> inputPieces;  // INPUT_PIPE: written one by one, `pauseMs` apart
  HANDLE inputHandle = nullptr;          // for INPUT_HANDLE
  DWORD pauseMs = 0;
  DWORD holdOpenMs = 0;                  // INPUT_PIPE: keep the pipe open this long after the last byte
  OutputKind out = OUTPUT_PIPE;
  DWORD outReadDelayMs = 0;              // OUTPUT_PIPE: nobody reads standard output this long,
                                         // as a paused reader (`| more`) does
  HANDLE outputHandle = nullptr;         // for OUTPUT_HANDLE
  OutputKind err = OUTPUT_PIPE;
  bool console = true;                   // false: DETACHED_PROCESS, no console at all
  DWORD timeoutMs = 60000;
  std::function<bool()> killWhen;        // asked every 20 ms while the program runs; once it
                                         // says so, the program is killed (ProgramKiller)
};

struct RunResult {
  DWORD exitCode = 0;
  bool timedOut = false;
  bool killed = false;
  std::string out;
  std::string err;
  size_t inputWritten = 0;  // INPUT_PIPE: bytes the writer got into the pipe before it closed
  bool outputHeld = false;  // an output pipe or file stayed open longer than OutputHeldMs
                            // after the program ended; a pipe's output is then not in
                            // `out` and `err`
  bool inputHeld = false;   // the input pipe stayed open, unread, or its file open, longer
                            // than OutputHeldMs after the program ended; the pipe's
                            // writer was ended then
};

/// Runs `body` on a thread of Windows' own (the self-test is built without
/// the posix thread runtime, so no std::thread); JoinWithin waits for it.
struct Worker {
  HANDLE thread = nullptr;
  void (*body)(void *) = nullptr;
  void *argument = nullptr;
  static DWORD WINAPI Run(void *self) {
    Worker *worker = static_cast<Worker *>(self);
    worker->body(worker->argument);
    return 0;
  }
  void Start(void (*routine)(void *), void *with) {
    body = routine;
    argument = with;
    DWORD id = 0;
    thread = CreateThread(nullptr, 0, Run, this, 0, &id);
  }
  /// Waits at most `ms`; false when the thread still runs (it is left to
  /// run, its handle kept).
  bool JoinWithin(DWORD ms) {
    if (thread == nullptr) return true;
    if (WaitForSingleObject(thread, ms) != WAIT_OBJECT_0) return false;
    CloseHandle(thread);
    thread = nullptr;
    return true;
  }
};

/// Starts the program as `plan` says, waits for it, and returns what it did.
RunResult RunProgram(const RunPlan &plan);

/// Full path of a tool under test ("nvfetch", "nvfeed").
std::string ToolPath(const char *name);

/// Folder for scratch files of this test run (made on first use).
std::string ScratchDir();

/// Deletes the scratch folder and the files in it. A file that another
/// process still holds open cannot go yet: it is tried again for up to
/// `waitMs`. Returns the names of what is left, empty when nothing is.
std::string RemoveScratchDir(DWORD waitMs = 0);

/// Writes `bytes` to a new scratch file and returns its path.
std::string WriteScratchFile(const std::string &name, const std::string &bytes);

/// `count` bytes of a fixed pseudo-random text without NUL, cut into CR LF lines.
std::string MakeText(size_t count, uint32_t seed);

/// The bytes of a file (a tool's output, a /proc entry); empty when it
/// cannot be read.
std::string ReadWholeFile(const std::string &path);

/// Ends every program that RunProgram has started and not yet seen end (a
/// Ctrl+C handler's last step); safe from any thread.
void EndRunningPrograms();

/// How a program whose `killWhen` said so is ended: given the marker at the
/// end of its command line, true once it is gone. Null (the default): it is
/// ended with TerminateProcess.
extern bool (*ProgramKiller)(const std::string &marker);

/// How long RunProgram waits, once a program has ended, for its output pipes
/// to end too, its output and input files to be let go, and the writer of
/// its input pipe to be done. Only a process the program started can hold
/// them (no other program is started while a program's handles can be
/// inherited). Past this, the output is left to its reader, the writer is
/// ended, and the result says `outputHeld` or `inputHeld`. INFINITE by
/// default: then nothing is checked, and each is waited for as long as it
/// takes.
extern DWORD OutputHeldMs;

/// The device behind OUTPUT_FULL_DISK; null where there is none.
extern const char *FullDevicePath;

/// The folder the tools are taken from (set from the command line).
extern std::string ToolDir;

/// The scratch folder's name, before the process id ("nvtools-e2e-").
extern std::string ScratchPrefix;
