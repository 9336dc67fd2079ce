#include "harness.h"

#include <cstdlib>

namespace {

// Under Wine, a program to be killed dies as a Linux process does, and a full
// disk is Linux's own device.
const bool kWineRig = (ProgramKiller = KillLinuxProcess, FullDevicePath = "Z:\\dev\\full", true);

}  // namespace

int FindLinuxProcess(const std::string &marker) {
  (void)kWineRig;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA("Z:\\proc\\*", &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  int pid = 0;
  do {
    const int candidate = atoi(found.cFileName);
    if (candidate <= 0) continue;
    const std::string cmdline =
        ReadWholeFile("Z:\\proc\\" + std::to_string(candidate) + "\\cmdline");
    if (cmdline.find(marker) != std::string::npos) pid = candidate;
  } while (pid == 0 && FindNextFileA(search, &found));
  FindClose(search);
  return pid;
}

/// At once, wherever the program stands. Wine's own TerminateProcess lets a
/// program that waits for an answer to a message live on, its handles open,
/// until the answer comes; a killed program keeps nothing. False when the
/// process is not found or the kill cannot be started.
bool KillLinuxProcess(const std::string &marker) {
  const int pid = FindLinuxProcess(marker);
  if (pid == 0) return false;
  std::string commandLine = "/bin/kill -KILL " + std::to_string(pid);
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessA("Z:\\bin\\kill", &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &si, &pi))
    return false;
  WaitForSingleObject(pi.hProcess, 10000);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return true;
}

std::string StubEditorPath() {
  // This program stands in <tree>\tests, the editor program in <tree>\editor.
  char path[MAX_PATH] = {0};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string dir(path);
  dir.erase(dir.find_last_of('\\') + 1);
  return dir + "..\\editor\\norvale_stub.exe";
}
