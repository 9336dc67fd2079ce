// nvselftest: tries the tools beside it (or in /tools=FOLDER) on the Windows
// it runs on, against a stand-in editor window on a thread of its own, and
// says in plain ASCII what held. Its report tells us what a real system does
// with our named blocks, pipes, files, consoles and code pages, which no
// emulator shows.
//
//   nvselftest [/tools=FOLDER] [/quick] [/report=FILE]
//
// /quick leaves out the slow cases; /report=FILE writes the same lines to
// FILE as well, as they are said. Exit status: 0 when no case failed, 1 when
// one did, 2 when the self-test could not start (nothing was tried) or its
// report could not be written whole (it stops there), 3 when Ctrl+C stopped
// it.
//
// The layout: the cases are a table (case_table.cpp) of routines in
// tool_cases.cpp and system_cases.cpp; what is said is report.cpp; the other
// roles this program plays for its cases are roles.cpp; what it expects of the
// tools, spelled in its own words, is protocol.cpp. Every file it makes is in
// a folder of its own under the temporary folder, removed at the end.
#include <cstring>
#include <new>
#include <string>

#include "cases.h"
#include "describe.h"
#include "folder_path.h"
#include "report.h"
#include "roles.h"

namespace {

const char kVersion[] = NV_VERSION;
const char kUsage[] = "usage: nvselftest [/tools=FOLDER] [/quick] [/report=FILE]";
unsigned Passed = 0, Failed = 0, Skipped = 0;

// How long, at the end, files in the scratch folder are waited for that a
// process the tools left running still holds (its case has failed for it).
const DWORD kLeftFilesMs = 120000;

bool IsLeadByte(unsigned char byte) { return IsDBCSLeadByte(byte) != FALSE; }

void RunCase(const Case &c) {
  const DWORD started = GetTickCount();
  std::string said, why;
  try {
    said = c.run();
  } catch (const std::bad_alloc &) {
    said = "the self-test ran out of memory";
  }
  const std::string took = " (" + Seconds(GetTickCount() - started) + ")";
  if (IsSkip(said, &why)) {
    ++Skipped;
    Say(std::string("SKIP ") + c.name + ": " + why);
  } else if (said.empty()) {
    ++Passed;
    Say(std::string("PASS ") + c.name + took);
  } else {
    ++Failed;
    Say(std::string("FAIL ") + c.name + took + ": " + said);
  }
}

/// A console for the tools to share: ours, or a new one when we have none
/// (a program started without one, as under a service or a test rig).
bool MakeSureOfAConsole() {
  OwnedHandle screen(CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
  if (screen.Valid()) return true;
  FreeConsole();
  return AllocConsole() != FALSE;
}

/// Ctrl+C, Ctrl+Break or a closed console window: the tools and holders go
/// (each holder also ends with this process), the scratch folder too, and
/// the run ends with what it said so far. The case under way says nothing
/// more: its tool was ended by the stop, not by a fault of its own.
BOOL WINAPI Interrupted(DWORD) {
  SayOnlyFromHere();
  EndRunningPrograms();
  RemoveScratchDir();
  Say("Stopped by Ctrl+C: " + std::to_string(Passed) + " passed, " + std::to_string(Failed) +
      " failed, " + std::to_string(Skipped) + " skipped before it");
  CloseReport();
  ExitProcess(3);
}

void RunStopEditor(void *editor) { StopStubEditor(static_cast<StubEditor *>(editor)); }

/// Stops the stand-in editor, waiting for it 10 s at most: its thread may be
/// held in the system by a tool that hung, and the run ends without it then.
void StopEditor() {
  Worker stopping;
  stopping.Start(RunStopEditor, Editor);
  if (!stopping.JoinWithin(10000))
    Say("The stand-in editor did not stop within 10 s; left to end with this run");
}

/// Whether the report is still whole; if not, says so on standard error.
bool ReportStillWhole(const std::string &path) {
  unsigned long error = 0;
  if (ReportWhole(&error)) return true;
  Complain("the report " + ShowBytes(path, 260) + " could not be written whole" +
           (error != 0 ? " (error " + std::to_string(error) + ")" : std::string(" (a short write)")) +
           "; stopped there");
  return false;
}

}  // namespace

int main(int argc, char **argv) {
  int roleStatus = 0;
  if (RunRole(argc, argv, &roleStatus)) return roleStatus;

  std::string reportPath;
  bool quick = false;
  ToolDir = FolderOfPath(SelfPath(), IsLeadByte);
  for (int i = 1; i < argc; ++i) {
    const char *arg = argv[i];
    if (_strnicmp(arg, "/tools=", 7) == 0) {
      ToolDir = arg + 7;
    } else if (_strnicmp(arg, "/report=", 8) == 0) {
      reportPath = arg + 8;
    } else if (_stricmp(arg, "/quick") == 0) {
      quick = true;
    } else {
      Complain(std::string("unknown argument ") + ShowBytes(arg, 260) + "\n" + kUsage);
      return 2;
    }
  }
  ToolDir = WithoutTrailingSeparators(ToolDir, IsLeadByte);
  for (const char *tool : {"nvfeed", "nvfetch"}) {
    if (GetFileAttributesA(ToolPath(tool).c_str()) == 0xFFFFFFFF) {
      Complain(ShowBytes(ToolPath(tool), 260) +
               " is not there; put nvselftest.exe beside the tools or give /tools=FOLDER");
      return 2;
    }
  }
  if (!OpenReport(reportPath)) {
    Complain("cannot write the report to " + ShowBytes(reportPath, 260) + ": error " +
             std::to_string(GetLastError()));
    return 2;
  }
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  HaveConsole = MakeSureOfAConsole();
  SetConsoleCtrlHandler(Interrupted, TRUE);
  ScratchPrefix = "nvselftest-";
  // A tool's output or input still held open this long after it ended (by a
  // process the tool started, the only one that can hold it) fails its case
  // at once: `nvfetch | sort` would wait for it.
  OutputHeldMs = 2000;

  const DWORD started = GetTickCount();
  SayHeader(kVersion, ToolDir);
  if (!ReportStillWhole(reportPath)) {
    CloseReport();
    return 2;
  }
  Editor = StartStubEditor(StubEditorConfig());
  if (Editor == nullptr) {
    Say("The stand-in editor's window could not be made: nothing was tried.");
    CloseReport();
    return 2;
  }
  const std::string unseen = WindowSeenFromAnotherProcess();
  if (!unseen.empty()) {
    Say("The tools cannot see the stand-in editor's window here (" + unseen +
        "): nothing was tried. Run it from a desktop session.");
    CloseReport();
    return 2;
  }
  bool whole = true;
  for (size_t i = 0; i < kCaseCount && whole; ++i) {
    const Case &c = kCases[i];
    if (quick && c.slow) {
      ++Skipped;
      Say(std::string("SKIP ") + c.name + ": left out by /quick");
    } else {
      RunCase(c);
    }
    whole = ReportStillWhole(reportPath);
  }
  StopEditor();
  std::string left = RemoveScratchDir();
  if (!left.empty()) {
    Say("Waiting up to " + Seconds(kLeftFilesMs) + " for processes the tools left running to let go of " +
        ShowBytes(left, 200));
    left = RemoveScratchDir(kLeftFilesMs);
    if (!left.empty()) Say("Left in the temporary folder: " + ShowBytes(left, 200));
  }
  Say("Took " + Seconds(GetTickCount() - started));
  Say(std::to_string(Passed) + " passed, " + std::to_string(Failed) + " failed, " +
      std::to_string(Skipped) + " skipped");
  const bool closed = CloseReport();
  if (!whole) return 2;
  if (!closed) {
    ReportStillWhole(reportPath);
    return 2;
  }
  return Failed == 0 ? 0 : 1;
}
