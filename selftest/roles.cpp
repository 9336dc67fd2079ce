/*
 * Holds the roles that a second copy of this program plays for the self-test. RunRole picks a role
 * by the prefix of argv[1]. StartHolder starts such a copy with a command line in the order the
 * roles read: the role and its first argument, then this process's id, then the name of a fresh
 * ready event, then any further arguments. A holder makes its object and sets the event, then
 * waits for the parent. The parent waits for the event or for the holder's end. EndHolder and
 * WaitForHolder end the process and clear Holder.process.
 */
#include "roles.h"

#include <cstdio>
#include <cstring>

#include "protocol.h"

namespace {

/// Waits for the self-test whose process id is `parent` to end, `ms` at
/// most: a holder never outlives it, whether it ends in order, by Ctrl+C or
/// killed.
void WaitForParent(const char *parent, DWORD ms = INFINITE) {
  // PARENT is read as a decimal process id; SYNCHRONIZE is all the wait needs.
  OwnedHandle process(OpenProcess(SYNCHRONIZE, FALSE, ReadDecimal(&parent)));
  if (process.Valid())
    WaitForSingleObject(process.handle, ms);
  else
    Sleep(ms == INFINITE ? 10 * 60 * 1000 : ms);  // no handle to wait on: a bound instead
}

// EVENT_MODIFY_STATE is the access SetEvent needs.
bool SayReady(const char *event) {
  OwnedHandle ready(OpenEventA(EVENT_MODIFY_STATE, FALSE, event));
  return ready.Valid() && SetEvent(ready.handle);
}

int HoldBlock(const char *name, const char *parent, const char *ready) {
  OwnedHandle block(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, name));
  // Exit status 1 means setup failed; the parent sees it as an end before ready.
  if (!block.Valid() || !SayReady(ready)) return 1;
  WaitForParent(parent);
  return 0;
}

/// Holds a block named `name` for `ms` (less, if the self-test ends first),
/// with kBriefHoldMark at its start and nothing after it, then lets it go by
/// ending: with kHeldBlockWritten if the block no longer holds just that.
int HoldBlockFor(const char *name, const char *parent, const char *ready, const char *ms) {
  const DWORD kSize = 4096;
  OwnedHandle block(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kSize, name));
  if (!block.Valid()) return 1;
  MappedView view(MapViewOfFile(block.handle, FILE_MAP_WRITE, 0, 0, kSize));
  if (view.data == nullptr) return 1;
  char *bytes = static_cast<char *>(view.data);
  // sizeof includes the NUL, so the terminator is written too.
  memcpy(bytes, kBriefHoldMark, sizeof kBriefHoldMark);
  if (!SayReady(ready)) return 1;
  WaitForParent(parent, ReadDecimal(&ms));
  // A new page-file-backed section starts zero-filled, so any byte past the mark that is not zero
  // was written by someone else.
  bool same = memcmp(bytes, kBriefHoldMark, sizeof kBriefHoldMark) == 0;
  for (DWORD i = sizeof kBriefHoldMark; same && i < kSize; ++i) same = bytes[i] == 0;
  return same ? 0 : static_cast<int>(kHeldBlockWritten);
}

int HoldTurn(const char *name, const char *parent, const char *ready, const char *how) {
  const std::string base = name;
  if (GlobalAddAtomA((base + "_Busy").c_str()) == 0) return 1;
  const HANDLE turn = CreateMutexA(nullptr, TRUE, (base + "_Turn").c_str());
  if (turn == nullptr || !SayReady(ready)) return 1;
  // Any `how` other than "exit" waits for the parent like "kill", and is then ended from outside.
  if (strcmp(how, "exit") == 0) ExitProcess(0);  // neither given back
  WaitForParent(parent);
  return 0;
}

int ProbeName(const char *name) {
  // Clearing the last error before each call ties each reported code to that call alone.
  SetLastError(0);
  const HANDLE opened = OpenFileMappingA(FILE_MAP_READ, FALSE, name);
  const DWORD openError = GetLastError();
  SetLastError(0);
  const HANDLE made = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, name);
  const DWORD makeError = GetLastError();
  char said[64];
  // The output is four numbers with single spaces and no newline, because the reader takes exactly
  // four numbers and then wants nothing after them.
  snprintf(said, sizeof said, "%d %lu %d %lu", opened != nullptr, static_cast<unsigned long>(openError),
           made != nullptr, static_cast<unsigned long>(makeError));
  fputs(said, stdout);
  fflush(stdout);
  if (opened != nullptr) CloseHandle(opened);
  if (made != nullptr) CloseHandle(made);
  return 0;
}

int SeeWindow(const char *handle) {
  char name[64] = {0};
  const HWND window = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(ReadDecimal(&handle)));
  // Exit status 3 means no window answers to the handle, and 4 means a window of another class.
  if (GetClassNameA(window, name, sizeof name) == 0) return 3;
  return strcmp(name, kEditorClass) == 0 ? 0 : 4;
}

// A prefix match; `value` points just past the role's prefix.
bool Is(const char *arg, const char *role, const char **value) {
  const size_t n = strlen(role);
  if (strncmp(arg, role, n) != 0) return false;
  *value = arg + n;
  return true;
}

}  // namespace

// "123 45" gives 123 and leaves *at on "45"; with no digit it gives 0 and *at is left where it
// was.
unsigned long ReadDecimal(const char **at) {
  unsigned long value = 0;
  while (**at >= '0' && **at <= '9') value = value * 10 + static_cast<unsigned long>(*(*at)++ - '0');
  while (**at == ' ') ++*at;
  return value;
}

std::string SelfPath() {
  char self[MAX_PATH] = {0};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  return self;
}

bool RunRole(int argc, char **argv, int *status) {
  // A false return tells the caller that argv names no role; too few arguments for a role give
  // status 2.
  if (argc < 2) return false;
  const char *value = nullptr;
  const char *arg = argv[1];
  if (Is(arg, "/hold-block=", &value))
    *status = argc >= 4 ? HoldBlock(value, argv[2], argv[3]) : 2;
  else if (Is(arg, "/hold-block-for=", &value))
    *status = argc >= 5 ? HoldBlockFor(value, argv[2], argv[3], argv[4]) : 2;
  else if (Is(arg, "/hold-turn=", &value))
    *status = argc >= 5 ? HoldTurn(value, argv[2], argv[3], argv[4]) : 2;
  else if (Is(arg, "/probe-name=", &value))
    *status = ProbeName(value);
  else if (Is(arg, "/see-window=", &value))
    *status = SeeWindow(value);
  else
    return false;
  return true;
}

Holder StartHolder(const char *role, const std::string &arguments) {
  Holder holder;
  // The counter keeps event names apart between calls in this process, and the process id keeps
  // them apart between self-tests running at once.
  static int serial = 0;
  const std::string ready = "nvselftest-ready-" + std::to_string(GetCurrentProcessId()) + "-" +
                            std::to_string(++serial);
  // Manual reset and not yet set, so a SetEvent made before the wait below is not lost.
  OwnedHandle readyEvent(CreateEventA(nullptr, TRUE, FALSE, ready.c_str()));
  const std::string self = SelfPath();
  // With role "/hold-block-for=" and arguments "NAME 2500", the command line is the quoted path,
  // "/hold-block-for=NAME", this process's id, the event name and " 2500".
  std::string commandLine = "\"" + self + "\" " + role + arguments.substr(0, arguments.find(' ')) +
                            " " + std::to_string(GetCurrentProcessId()) + " " + ready;
  if (arguments.find(' ') != std::string::npos) commandLine += arguments.substr(arguments.find(' '));
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  // CreateProcessA may write into its command line, so it gets the string's own buffer;
  // DETACHED_PROCESS gives the holder no console.
  if (!CreateProcessA(self.c_str(), &commandLine[0], nullptr, nullptr, FALSE, DETACHED_PROCESS,
                      nullptr, nullptr, &si, &pi)) {
    holder.error = "could not start the holder: error " + std::to_string(GetLastError());
    return holder;
  }
  CloseHandle(pi.hThread);
  holder.process = pi.hProcess;
  const HANDLE both[] = {readyEvent.handle, holder.process};
  // Index 0 is the event (ready) and index 1 is the process (it ended first).
  const DWORD waited = WaitForMultipleObjects(2, both, FALSE, 30000);
  if (waited != WAIT_OBJECT_0) {
    DWORD code = 0;
    GetExitCodeProcess(holder.process, &code);
    holder.error = waited == WAIT_OBJECT_0 + 1
                       ? "the holder ended before it was ready, exit status " + std::to_string(code)
                       : "the holder was not ready within 30 s";
    // This leaves process null, which is how callers tell a failed start from one that is ready.
    EndHolder(holder);
  }
  return holder;
}

DWORD WaitForHolder(Holder &holder, DWORD ms) {
  // STILL_ACTIVE also stands when there was no process to wait for.
  DWORD status = STILL_ACTIVE;
  if (holder.process != nullptr && WaitForSingleObject(holder.process, ms) == WAIT_OBJECT_0)
    GetExitCodeProcess(holder.process, &status);
  EndHolder(holder);
  return status;
}

void EndHolder(Holder &holder) {
  if (holder.process == nullptr) return;
  // Exit code 0 here, so WaitForHolder's status is the one read before this call.
  TerminateProcess(holder.process, 0);
  WaitForSingleObject(holder.process, 10000);
  CloseHandle(holder.process);
  holder.process = nullptr;
}
