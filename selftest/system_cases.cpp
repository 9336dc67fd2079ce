// What the tools' turn-taking relies on in the system itself, asked
// directly, each with what was seen. Wine keeps the NT family's rules
// whatever version it reports; only a real system answers these.
#include <string>

#include "cases.h"
#include "protocol.h"
#include "report.h"
#include "roles.h"

namespace {

std::string EditorBlockName() { return BlockName(WindowValue(StubMainWindow(Editor))); }

bool NtFamily() {
  OSVERSIONINFOA info = {};
  info.dwOSVersionInfoSize = sizeof info;
  return GetVersionExA(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

/// What another process sees of `name`, as a tool looks at it: whether
/// OpenFileMappingA and CreateFileMappingA give a handle, and the error code
/// after each.
struct NameSeen {
  bool probed = false;
  bool opened = false;
  unsigned long openError = 0;
  bool made = false;
  unsigned long makeError = 0;
  std::string said;  // as the report shows it
};

std::string Answer(bool handle, unsigned long error) {
  return (handle ? "a handle" : "no handle") + std::string(", error ") + std::to_string(error);
}

NameSeen SeeName(const std::string &name) {
  NameSeen seen;
  RunPlan plan;
  plan.exe = SelfPath();
  plan.args = "/probe-name=" + name;
  plan.console = false;
  plan.timeoutMs = kToolMs;
  const RunResult r = RunProgram(plan);
  // Four numbers: a handle from OpenFileMappingA (0 or 1) and the error
  // after it, the same for CreateFileMappingA.
  const char *at = r.out.c_str();
  unsigned long numbers[4] = {0, 0, 0, 0};
  int read = 0;
  for (; read < 4 && *at >= '0' && *at <= '9'; ++read) numbers[read] = ReadDecimal(&at);
  if (r.timedOut || r.exitCode != 0 || read != 4 || *at != '\0') {
    seen.said = "the probe ended with exit status " + std::to_string(r.exitCode) + ", output \"" +
                r.out.substr(0, 80) + "\"";
    return seen;
  }
  seen.probed = true;
  seen.opened = numbers[0] != 0;
  seen.openError = numbers[1];
  seen.made = numbers[2] != 0;
  seen.makeError = numbers[3];
  seen.said = "OpenFileMappingA: " + Answer(seen.opened, seen.openError) +
              "; CreateFileMappingA: " + Answer(seen.made, seen.makeError);
  return seen;
}

/// Deletes the atom `name` as often as it is found (at most 16 times).
void DeleteAtomFully(const std::string &name) {
  for (int i = 0; i < 16; ++i) {
    const ATOM atom = GlobalFindAtomA(name.c_str());
    if (atom == 0) return;
    GlobalDeleteAtom(atom);
  }
}

}  // namespace

// A queued tool sees a transfer under way because an event under the block's
// name makes both ways to a block fail with ERROR_INVALID_HANDLE.
std::string EventUnderTheBlockName() {
  const std::string name = EditorBlockName();
  OwnedHandle event(CreateEventA(nullptr, TRUE, FALSE, name.c_str()));
  if (!event.Valid()) return "could not make the event: error " + std::to_string(GetLastError());
  const NameSeen seen = SeeName(name);
  event.Close();
  if (!seen.probed) return seen.said;
  Say("     saw: " + seen.said);
  if (seen.opened || seen.openError != ERROR_INVALID_HANDLE || seen.made ||
      seen.makeError != ERROR_INVALID_HANDLE)
    return "expected no handle and error 6 (ERROR_INVALID_HANDLE) from both; saw " + seen.said;
  return "";
}

// nvfetch's NT mode closes its block's handle and writes its text out from a
// view it keeps: the name must be free then, on the NT family. The 95
// family's plain mode unmaps first, so either answer is safe there; the case
// says which it saw.
std::string NameAfterLastHandleWithAViewMapped() {
  const std::string name = EditorBlockName();
  OwnedHandle block(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 65536,
                                       name.c_str()));
  if (!block.Valid()) return "could not make the block: error " + std::to_string(GetLastError());
  MappedView view(MapViewOfFile(block.handle, FILE_MAP_READ, 0, 0, 0));
  if (view.data == nullptr) return "could not map the block: error " + std::to_string(GetLastError());
  block.Close();
  const NameSeen seen = SeeName(name);
  view.Unmap();
  if (!seen.probed) return seen.said;
  const bool free = !seen.opened && seen.made && seen.makeError != ERROR_ALREADY_EXISTS;
  Say(std::string("     saw: ") + (free ? "the name is free" : "the name still stands") + " (" +
      seen.said + ")");
  if (!free && NtFamily())
    return "the name still stands on the NT family, where a fetch's reader would hold it: " + seen.said;
  return "";
}

namespace {

/// A holder that took the turn of the block named `name` as a tool does
/// (atom and mutex), then was ended as `how` says: "kill" by the self-test,
/// "exit" on its own without giving either back. The mutex is opened here
/// while the holder owns it, so that it outlives the holder.
struct TurnLeft {
  std::string error;
  OwnedHandle turn;
};

void LeaveTurn(const std::string &name, const char *how, TurnLeft *left) {
  DeleteAtomFully(name + "_Busy");
  Holder holder = StartHolder("/hold-turn=", name + " " + how);
  if (holder.process == nullptr) {
    left->error = holder.error;
    return;
  }
  left->turn.handle = OpenMutexA(SYNCHRONIZE, FALSE, (name + "_Turn").c_str());
  if (std::string(how) == "kill") {
    TerminateProcess(holder.process, 1);
  }
  const DWORD ended = WaitForSingleObject(holder.process, 10000);
  EndHolder(holder);
  if (ended != WAIT_OBJECT_0) left->error = "the holder did not end within 10 s";
}

std::string AtomStays(const char *how) {
  const std::string name = EditorBlockName();
  TurnLeft left;
  LeaveTurn(name, how, &left);
  if (!left.error.empty()) return left.error;
  const ATOM atom = GlobalFindAtomA((name + "_Busy").c_str());
  Say(std::string("     saw: ") + (atom != 0 ? "found" : "not found") + " by GlobalFindAtomA");
  DeleteAtomFully(name + "_Busy");
  if (atom == 0) return "the atom " + name + "_Busy is gone with the process that added it";
  return "";
}

}  // namespace

// A tool killed in its transfer leaves its atom behind, and the next tool
// finds it.
std::string AtomOfAKilledProcessStays() { return AtomStays("kill"); }

// A tool that ends without deleting its atom (ended in some other way than
// killed) leaves it too; one GlobalDeleteAtom by another process removes it.
std::string AtomOfAnEndedProcessStaysUntilDeleted() {
  const std::string said = AtomStays("exit");
  if (!said.empty()) return said;
  const std::string name = EditorBlockName() + "_Busy";
  TurnLeft left;
  LeaveTurn(EditorBlockName(), "exit", &left);
  if (!left.error.empty()) return left.error;
  const ATOM atom = GlobalFindAtomA(name.c_str());
  if (atom != 0) GlobalDeleteAtom(atom);
  const bool gone = GlobalFindAtomA(name.c_str()) == 0;
  Say(std::string("     after one GlobalDeleteAtom by this process: ") + (gone ? "gone" : "still found"));
  DeleteAtomFully(name);
  return gone ? "" : "the atom is still found after one GlobalDeleteAtom";
}

// An atom added twice is found until it is deleted twice: a tool's delete
// takes back its own add, and no other.
std::string AtomGoesWhenItsCountReachesZero() {
  const std::string name = EditorBlockName() + "_Busy";
  DeleteAtomFully(name);
  const ATOM first = GlobalAddAtomA(name.c_str());
  const ATOM second = GlobalAddAtomA(name.c_str());
  if (first == 0 || second != first)
    return "GlobalAddAtomA gave " + std::to_string(first) + " and " + std::to_string(second);
  GlobalDeleteAtom(first);
  const bool afterOne = GlobalFindAtomA(name.c_str()) != 0;
  GlobalDeleteAtom(first);
  const bool afterTwo = GlobalFindAtomA(name.c_str()) != 0;
  DeleteAtomFully(name);
  Say(std::string("     saw: after one delete ") + (afterOne ? "found" : "gone") + ", after two " +
      (afterTwo ? "found" : "gone"));
  if (!afterOne) return "gone after one of two deletes";
  if (afterTwo) return "still found after both deletes";
  return "";
}

// The turn's mutex, owned by a tool that is killed, comes to the next tool
// that waits for it as WAIT_ABANDONED: the tool learns that its forerunner
// died in its transfer.
std::string TurnOfAKilledOwnerComesAbandoned() {
  const std::string name = EditorBlockName();
  TurnLeft left;
  LeaveTurn(name, "kill", &left);
  DeleteAtomFully(name + "_Busy");
  if (!left.error.empty()) return left.error;
  if (!left.turn.Valid()) return "could not open the turn's mutex: error " + std::to_string(GetLastError());
  const DWORD waited = WaitForSingleObject(left.turn.handle, 5000);
  const std::string seen = waited == WAIT_ABANDONED  ? "WAIT_ABANDONED"
                           : waited == WAIT_OBJECT_0 ? "WAIT_OBJECT_0"
                           : waited == WAIT_TIMEOUT  ? "no turn within 5 s"
                                                     : "wait result " + std::to_string(waited);
  if (waited == WAIT_ABANDONED || waited == WAIT_OBJECT_0) ReleaseMutex(left.turn.handle);
  Say("     saw: " + seen);
  return waited == WAIT_ABANDONED ? "" : "expected WAIT_ABANDONED, saw " + seen;
}

std::string WindowSeenFromAnotherProcess() {
  RunPlan plan;
  plan.exe = SelfPath();
  plan.args = "/see-window=" + std::to_string(WindowValue(StubMainWindow(Editor)));
  plan.console = false;
  plan.timeoutMs = 30000;
  const RunResult r = RunProgram(plan);
  if (r.timedOut) return "a process of its own did not end within 30 s";
  if (r.exitCode == 0) return "";
  return r.exitCode == 3 ? "another process finds no window of that handle"
         : r.exitCode == 4 ? "another process finds a window of another class under that handle"
                           : "the check ended with exit status " + std::to_string(r.exitCode);
}
