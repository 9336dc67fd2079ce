#include "harness.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

std::string ToolDir;

namespace {

SECURITY_ATTRIBUTES Inheritable() {
  SECURITY_ATTRIBUTES sa = {};
  sa.nLength = sizeof sa;
  sa.bInheritHandle = TRUE;
  return sa;
}

/// A pipe whose child end is inheritable and whose parent end is not.
void MakePipe(HANDLE &childEnd, HANDLE &parentEnd, bool childReads) {
  SECURITY_ATTRIBUTES sa = Inheritable();
  HANDLE read = nullptr, write = nullptr;
  CreatePipe(&read, &write, &sa, 0);
  childEnd = childReads ? read : write;
  parentEnd = childReads ? write : read;
  SetHandleInformation(parentEnd, HANDLE_FLAG_INHERIT, 0);
}

HANDLE OpenInheritable(const char *name, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES sa = Inheritable();
  return CreateFileA(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, disposition,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::string ReadWholeFile(const std::string &path) {
  std::string bytes;
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return bytes;
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
  fclose(f);
  return bytes;
}

void ReadAll(HANDLE pipe, std::string *into) {
  char buffer[65536];
  DWORD n;
  while (ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) into->append(buffer, n);
}

/// Writes `bytes` and returns how many got in before the reader went.
size_t WriteAll(HANDLE pipe, const std::string &bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    DWORD n = 0;
    DWORD count = static_cast<DWORD>(std::min<size_t>(bytes.size() - at, 1 << 20));
    if (!WriteFile(pipe, bytes.data() + at, count, &n, nullptr)) return at + n;  // reader gone
    at += n;
  }
  return at;
}

/// One output channel of the child: its handle, and how to get its bytes back.
struct OutputChannel {
  HANDLE child = nullptr;
  HANDLE parent = nullptr;
  std::string path;
  std::thread reader;
  std::string bytes;

  void Open(OutputKind kind, const char *tag, DWORD readDelayMs = 0) {
    switch (kind) {
      case OUTPUT_PIPE:
        MakePipe(child, parent, false);
        reader = std::thread([this, readDelayMs] {
          if (readDelayMs) Sleep(readDelayMs);
          ReadAll(parent, &bytes);
        });
        break;
      case OUTPUT_BROKEN_PIPE: {
        MakePipe(child, parent, false);
        CloseHandle(parent);
        parent = nullptr;
        break;
      }
      case OUTPUT_FILE: {
        static int serial = 0;
        path = ScratchDir() + "\\" + tag + std::to_string(++serial) + ".out";
        child = OpenInheritable(path.c_str(), GENERIC_WRITE, CREATE_ALWAYS);
        break;
      }
      case OUTPUT_FULL_DISK:
        child = OpenInheritable("Z:\\dev\\full", GENERIC_WRITE, OPEN_EXISTING);
        break;
      case OUTPUT_NONE:
        break;
    }
  }
  // After the child has ended: our copy of its end closes, so the pipe ends.
  void Finish() {
    if (child) CloseHandle(child);
    child = nullptr;
    if (reader.joinable()) reader.join();
    if (parent) CloseHandle(parent);
    parent = nullptr;
    if (!path.empty()) {
      bytes = ReadWholeFile(path);
      DeleteFileA(path.c_str());
    }
  }
};

/// Kills the Linux process behind a Wine program, as `kill -9` from a shell
/// does: at once, wherever the program stands. Wine's own TerminateProcess
/// lets a program that waits for an answer to a message live on, its handles
/// open, until the answer comes; a killed program keeps nothing. False when
/// the process is not found or the kill cannot be started.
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

}  // namespace

std::string ReadSmallFile(const std::string &path) {
  std::string bytes;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  char buffer[4096];
  DWORD n = 0;
  while (ReadFile(file, buffer, sizeof buffer, &n, nullptr) && n > 0) bytes.append(buffer, n);
  CloseHandle(file);
  return bytes;
}

int FindLinuxProcess(const std::string &marker) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA("Z:\\proc\\*", &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  int pid = 0;
  do {
    const int candidate = atoi(found.cFileName);
    if (candidate <= 0) continue;
    const std::string cmdline =
        ReadSmallFile("Z:\\proc\\" + std::to_string(candidate) + "\\cmdline");
    if (cmdline.find(marker) != std::string::npos) pid = candidate;
  } while (pid == 0 && FindNextFileA(search, &found));
  FindClose(search);
  return pid;
}

std::string ToolPath(const char *name) { return ToolDir + "\\" + name + ".exe"; }

const char *PlatformName(Platform p) { return p == NT ? "nt" : p == WIN98 ? "win98" : "win95"; }

namespace {

const char *const kAppDefaults = "Software\\Wine\\AppDefaults\\";

std::string CopyName(const char *name, Platform p) {
  return std::string(name) + "_" + PlatformName(p) + "_" + std::to_string(GetCurrentProcessId()) +
         ".exe";
}

}  // namespace

void MakePlatformCopies(const char *name) {
  for (Platform p : {WIN98, WIN95}) {
    CopyFileA(ToolPath(name).c_str(), ToolPathFor(name, p).c_str(), FALSE);
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, (kAppDefaults + CopyName(name, p)).c_str(), 0, nullptr,
                        0, KEY_SET_VALUE, nullptr, &key, nullptr) == ERROR_SUCCESS) {
      RegSetValueExA(key, "Version", 0, REG_SZ, reinterpret_cast<const BYTE *>(PlatformName(p)),
                     static_cast<DWORD>(strlen(PlatformName(p)) + 1));
      RegCloseKey(key);
    }
  }
}

void RemovePlatformCopies(const char *name) {
  for (Platform p : {WIN98, WIN95}) {
    RegDeleteKeyA(HKEY_CURRENT_USER, (kAppDefaults + CopyName(name, p)).c_str());
    DeleteFileA(ToolPathFor(name, p).c_str());
  }
}

std::string ToolPathFor(const char *name, Platform platform) {
  return platform == NT ? ToolPath(name) : ScratchDir() + "\\" + CopyName(name, platform);
}

std::string StubEditorPath() {
  // This program stands in <tree>\tests, the editor program in <tree>\editor.
  char path[MAX_PATH] = {0};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string dir(path);
  dir.erase(dir.find_last_of('\\') + 1);
  return dir + "..\\editor\\norvale_stub.exe";
}

std::string ScratchDir() {
  static std::string dir;
  if (dir.empty()) {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    dir = std::string(temp) + "nvtools-e2e-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(dir.c_str(), nullptr);
  }
  return dir;
}

std::string WriteScratchFile(const std::string &name, const std::string &bytes) {
  const std::string path = ScratchDir() + "\\" + name;
  FILE *f = fopen(path.c_str(), "wb");
  if (f) {
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }
  return path;
}

std::string MakeText(size_t count, uint32_t seed) {
  std::string text;
  text.reserve(count);
  uint32_t state = seed * 2654435761u + 1;
  while (text.size() < count) {
    state = state * 1664525u + 1013904223u;
    const uint32_t r = state >> 8;
    if (text.size() + 2 <= count && r % 61 == 0) {
      text += "\r\n";
      continue;
    }
    const char c = static_cast<char>(1 + r % 255);  // never NUL
    text += c;
  }
  return text;
}

RunResult RunProgram(const RunPlan &plan) {
  RunResult result;

  HANDLE inChild = nullptr, inParent = nullptr;
  std::string inPath;
  switch (plan.input) {
    case INPUT_PIPE:
      MakePipe(inChild, inParent, true);
      break;
    case INPUT_FILE:
      inPath = WriteScratchFile("input" + std::to_string(GetTickCount()) + ".bin", plan.inputBytes);
      inChild = OpenInheritable(inPath.c_str(), GENERIC_READ, OPEN_EXISTING);
      break;
    case INPUT_NUL_DEVICE:
      inChild = OpenInheritable("NUL", GENERIC_READ, OPEN_EXISTING);
      break;
    case INPUT_CONSOLE:
      inChild = OpenInheritable("CONIN$", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
      break;
    case INPUT_HANDLE:  // the caller's, passed below and never closed here
    case INPUT_NONE:
      break;
  }
  OutputChannel out, err;
  out.Open(plan.out, "stdout", plan.outReadDelayMs);
  err.Open(plan.err, "stderr");

  STARTUPINFOA si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = plan.input == INPUT_HANDLE ? plan.inputHandle : inChild;
  si.hStdOutput = out.child;
  si.hStdError = err.child;
  PROCESS_INFORMATION pi = {};
  std::string commandLine = "\"" + plan.exe + "\" " + plan.args;
  // A program that may be killed carries a marker of its own at the end of
  // its command line, by which its Linux process is found.
  static int serial = 0;
  const std::string killMarker = "kill-marker-" + std::to_string(GetCurrentProcessId()) + "-" +
                                 std::to_string(++serial);
  if (plan.killWhen) commandLine += " " + killMarker;
  const DWORD flags = plan.console ? 0 : DETACHED_PROCESS;
  // Wine now and then fails to start a program while the machine is busy
  // (ERROR_INTERNAL_ERROR); that is the rig's trouble, not the tool's.
  BOOL started = FALSE;
  for (int tries = 0; !started && tries < 3; ++tries) {
    if (tries > 0) Sleep(200);
    started = CreateProcessA(plan.exe.c_str(), &commandLine[0], nullptr, nullptr, TRUE, flags,
                             nullptr, nullptr, &si, &pi);
    if (!started && GetLastError() != ERROR_INTERNAL_ERROR) break;
  }
  if (!started) {
    result.exitCode = 0xFFFFFFFF;
    result.err = "CreateProcessA failed: " + std::to_string(GetLastError());
    if (inChild) CloseHandle(inChild);
    if (inParent) CloseHandle(inParent);
    out.Finish();
    err.Finish();
    return result;
  }
  if (inChild) CloseHandle(inChild);

  std::thread writer;
  if (plan.input == INPUT_PIPE) {
    writer = std::thread([&plan, &result, inParent] {
      size_t written = WriteAll(inParent, plan.inputBytes);
      for (size_t i = 0; i < plan.inputPieces.size(); ++i) {
        if (i > 0 && plan.pauseMs) Sleep(plan.pauseMs);
        written += WriteAll(inParent, plan.inputPieces[i]);
      }
      result.inputWritten = written;
      if (plan.holdOpenMs) Sleep(plan.holdOpenMs);
      CloseHandle(inParent);
    });
  }

  const DWORD began = GetTickCount();
  DWORD waited = WAIT_TIMEOUT;
  while (waited == WAIT_TIMEOUT && GetTickCount() - began < plan.timeoutMs) {
    const DWORD left = plan.timeoutMs - (GetTickCount() - began);
    waited = WaitForSingleObject(pi.hProcess, plan.killWhen ? std::min<DWORD>(20, left) : left);
    if (waited == WAIT_TIMEOUT && plan.killWhen && plan.killWhen()) {
      result.killed = true;
      if (!KillLinuxProcess(killMarker)) TerminateProcess(pi.hProcess, 0xDEAD);
      WaitForSingleObject(pi.hProcess, INFINITE);
      waited = WAIT_OBJECT_0;
    }
  }
  if (waited != WAIT_OBJECT_0) {
    result.timedOut = true;
    TerminateProcess(pi.hProcess, 0xDEAD);
    WaitForSingleObject(pi.hProcess, INFINITE);
  }
  GetExitCodeProcess(pi.hProcess, &result.exitCode);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  if (writer.joinable()) writer.join();
  out.Finish();
  err.Finish();
  result.out = out.bytes;
  result.err = err.bytes;
  if (!inPath.empty()) DeleteFileA(inPath.c_str());
  return result;
}
