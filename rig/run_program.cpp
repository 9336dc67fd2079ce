#include "run_program.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

std::string ToolDir;
std::string ScratchPrefix = "nvtools-e2e-";
bool (*ProgramKiller)(const std::string &marker) = nullptr;
const char *FullDevicePath = nullptr;
DWORD OutputHeldMs = INFINITE;

namespace {

/// The programs started and not yet seen to end, for EndRunningPrograms.
CRITICAL_SECTION RunningLock;
std::vector<HANDLE> Running;
// Made before main, ahead of any thread that runs programs.
const bool RunningLockMade = (InitializeCriticalSection(&RunningLock), true);
bool Ending = false;  // EndRunningPrograms was called: nothing more starts

/// Held from making a program's inheritable handles until our copies are
/// closed again after it started: a program that another thread starts
/// meanwhile would inherit them and keep its neighbour's pipes and files
/// open for as long as it runs. So only the program itself, and what it
/// starts, can hold them once it has ended.
CRITICAL_SECTION InheritLock;
const bool InheritLockMade = (InitializeCriticalSection(&InheritLock), true);

/// Whether no process holds the file `path` open any more, tried for up to
/// `waitMs`: only then can it be opened with no sharing at all.
bool FileLetGo(const std::string &path, DWORD waitMs) {
  const DWORD started = GetTickCount();
  for (;;) {
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      return true;
    }
    if (GetLastError() != ERROR_SHARING_VIOLATION) return true;  // gone, or not ours to judge
    if (GetTickCount() - started >= waitMs) return false;
    Sleep(50);
  }
}

void RemoveRunning(HANDLE process) {
  EnterCriticalSection(&RunningLock);
  Running.erase(std::remove(Running.begin(), Running.end(), process), Running.end());
  LeaveCriticalSection(&RunningLock);
}

SECURITY_ATTRIBUTES Inheritable() {
  SECURITY_ATTRIBUTES sa = {};
  sa.nLength = sizeof sa;
  sa.bInheritHandle = TRUE;
  return sa;
}

/// A pipe whose child end is inheritable and whose parent end is not. The
/// parent's end is a copy made without inheritance: the 95 family has
/// SetHandleInformation only as a stub that fails, and a child that inherits
/// the writing end of its own input never sees that input end.
void MakePipe(HANDLE &childEnd, HANDLE &parentEnd, bool childReads) {
  SECURITY_ATTRIBUTES sa = Inheritable();
  HANDLE read = nullptr, write = nullptr;
  CreatePipe(&read, &write, &sa, 0);
  childEnd = childReads ? read : write;
  HANDLE inheritable = childReads ? write : read;
  const HANDLE self = GetCurrentProcess();
  DuplicateHandle(self, inheritable, self, &parentEnd, 0, FALSE,
                  DUPLICATE_SAME_ACCESS | DUPLICATE_CLOSE_SOURCE);
}

HANDLE OpenInheritable(const char *name, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES sa = Inheritable();
  return CreateFileA(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, disposition,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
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
  Worker reader;
  DWORD readDelayMs = 0;
  std::string bytes;

  static void Read(void *self) {
    OutputChannel *channel = static_cast<OutputChannel *>(self);
    if (channel->readDelayMs) Sleep(channel->readDelayMs);
    ReadAll(channel->parent, &channel->bytes);
  }

  void Open(OutputKind kind, const char *tag, DWORD delayMs = 0) {
    switch (kind) {
      case OUTPUT_PIPE:
        MakePipe(child, parent, false);
        readDelayMs = delayMs;
        reader.Start(Read, this);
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
      case OUTPUT_CONSOLE:
        child = OpenInheritable("CONOUT$", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
        break;
      case OUTPUT_FULL_DISK:
        if (FullDevicePath != nullptr)
          child = OpenInheritable(FullDevicePath, GENERIC_WRITE, OPEN_EXISTING);
        break;
      case OUTPUT_HANDLE:  // the caller's, passed as it stands
        break;
      case OUTPUT_NONE:
        break;
    }
  }
  /// Our copy of the child's end, once the child has it (or could not be
  /// started): the child's end is then the child's alone.
  void CloseChildEnd(bool ours) {
    if (child && ours) CloseHandle(child);
    child = nullptr;
  }

  // After the child has ended: a pipe ends once no other process holds it
  // (one the child started), a file can be read back and deleted once no
  // other process has it open. Each is waited for `waitMs` (a file only when
  // that is bounded); then a pipe's reader and its end are left as they are,
  // its bytes not taken, and a file is read as it stands and left for the
  // scratch folder's removal. False then.
  bool Finish(DWORD waitMs = INFINITE) {
    if (!reader.JoinWithin(waitMs)) return false;
    if (parent) CloseHandle(parent);
    parent = nullptr;
    bool letGo = true;
    if (!path.empty()) {
      letGo = waitMs == INFINITE || FileLetGo(path, waitMs);
      bytes = ReadWholeFile(path);
      DeleteFileA(path.c_str());
    }
    return letGo;
  }
};

/// Writes a plan's input into the child's pipe, then closes the pipe. It
/// does nothing but write, sleep and close, so that it can be ended in the
/// middle (a write that another process holding the pipe never takes)
/// without leaving a lock held or memory half made.
struct InputWriter {
  const RunPlan *plan;
  RunResult *result;
  HANDLE pipe;  // taken by whoever closes it: the writer, or RunProgram once it ended it
};

void ClosePipeOnce(InputWriter &input) {
  const HANDLE pipe = static_cast<HANDLE>(InterlockedExchangePointer(&input.pipe, nullptr));
  if (pipe != nullptr) CloseHandle(pipe);
}

void WriteInput(void *parameter) {
  InputWriter &input = *static_cast<InputWriter *>(parameter);
  const RunPlan &plan = *input.plan;
  size_t written = WriteAll(input.pipe, plan.inputBytes);
  bool taken = written == plan.inputBytes.size();
  for (size_t i = 0; i < plan.inputPieces.size() && taken; ++i) {
    if (i > 0 && plan.pauseMs) Sleep(plan.pauseMs);
    const size_t n = WriteAll(input.pipe, plan.inputPieces[i]);
    written += n;
    taken = n == plan.inputPieces[i].size();  // else the reader has gone
  }
  input.result->inputWritten = written;
  if (plan.holdOpenMs && taken) Sleep(plan.holdOpenMs);
  ClosePipeOnce(input);
}

}  // namespace

void EndRunningPrograms() {
  if (!RunningLockMade) return;
  EnterCriticalSection(&RunningLock);
  Ending = true;
  for (HANDLE process : Running) TerminateProcess(process, 0xDEAD);
  // Gone, with the files they had open, before the caller clears up.
  for (HANDLE process : Running) WaitForSingleObject(process, 2000);
  LeaveCriticalSection(&RunningLock);
}

std::string ReadWholeFile(const std::string &path) {
  std::string bytes;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  char buffer[65536];
  DWORD n = 0;
  while (ReadFile(file, buffer, sizeof buffer, &n, nullptr) && n > 0) bytes.append(buffer, n);
  CloseHandle(file);
  return bytes;
}

std::string ToolPath(const char *name) { return ToolDir + "\\" + name + ".exe"; }

std::string ScratchDir() {
  static std::string dir;
  if (dir.empty()) {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    dir = std::string(temp) + ScratchPrefix + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(dir.c_str(), nullptr);
  }
  return dir;
}

std::string RemoveScratchDir(DWORD waitMs) {
  const std::string dir = ScratchDir();
  const DWORD started = GetTickCount();
  for (;;) {
    std::string left;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((dir + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
            !DeleteFileA((dir + "\\" + found.cFileName).c_str()))
          left += std::string(left.empty() ? "" : " ") + found.cFileName;
      } while (FindNextFileA(search, &found));
      FindClose(search);
    }
    if (RemoveDirectoryA(dir.c_str()) || GetFileAttributesA(dir.c_str()) == 0xFFFFFFFF) return "";
    if (left.empty()) left = dir;
    if (GetTickCount() - started >= waitMs) return left;
    Sleep(500);
  }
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

  EnterCriticalSection(&InheritLock);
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
  OutputChannel &out = *new OutputChannel, &err = *new OutputChannel;
  out.Open(plan.out, "stdout", plan.outReadDelayMs);
  err.Open(plan.err, "stderr");

  STARTUPINFOA si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = plan.input == INPUT_HANDLE ? plan.inputHandle : inChild;
  si.hStdOutput = plan.out == OUTPUT_HANDLE ? plan.outputHandle : out.child;
  si.hStdError = err.child;
  PROCESS_INFORMATION pi = {};
  std::string commandLine = "\"" + plan.exe + "\" " + plan.args;
  // A program that may be killed carries a marker of its own at the end of
  // its command line, by which ProgramKiller finds it.
  static int serial = 0;
  const std::string killMarker = "kill-marker-" + std::to_string(GetCurrentProcessId()) + "-" +
                                 std::to_string(++serial);
  if (plan.killWhen) commandLine += " " + killMarker;
  const DWORD flags = plan.console ? 0 : DETACHED_PROCESS;
  // Wine now and then fails to start a program while the machine is busy
  // (ERROR_INTERNAL_ERROR); that is the rig's trouble, not the tool's.
  // A program is started and listed in one step, so that EndRunningPrograms
  // misses none.
  BOOL started = FALSE;
  for (int tries = 0; !started && tries < 3; ++tries) {
    if (tries > 0) Sleep(200);
    EnterCriticalSection(&RunningLock);
    if (Ending) {
      LeaveCriticalSection(&RunningLock);
      SetLastError(ERROR_OPERATION_ABORTED);
      break;
    }
    started = CreateProcessA(plan.exe.c_str(), &commandLine[0], nullptr, nullptr, TRUE, flags,
                             nullptr, nullptr, &si, &pi);
    const DWORD error = GetLastError();
    if (started) Running.push_back(pi.hProcess);
    LeaveCriticalSection(&RunningLock);
    SetLastError(error);
    if (!started && error != ERROR_INTERNAL_ERROR) break;
  }
  const DWORD startError = GetLastError();
  // The child has its own copies now: ours go at once, before any other
  // program can start and inherit them.
  if (inChild) CloseHandle(inChild);
  out.CloseChildEnd(plan.out != OUTPUT_HANDLE);
  err.CloseChildEnd(true);
  LeaveCriticalSection(&InheritLock);
  if (!started) {
    result.exitCode = 0xFFFFFFFF;
    result.err = "CreateProcessA failed: " + std::to_string(startError);
    if (inParent) CloseHandle(inParent);
    out.Finish();
    err.Finish();
    delete &out;
    delete &err;
    if (!inPath.empty()) DeleteFileA(inPath.c_str());
    return result;
  }

  InputWriter input = {&plan, &result, inParent};
  Worker writer;
  if (plan.input == INPUT_PIPE) writer.Start(WriteInput, &input);

  const DWORD began = GetTickCount();
  DWORD waited = WAIT_TIMEOUT;
  while (waited == WAIT_TIMEOUT && GetTickCount() - began < plan.timeoutMs) {
    const DWORD left = plan.timeoutMs - (GetTickCount() - began);
    waited = WaitForSingleObject(pi.hProcess, plan.killWhen ? std::min<DWORD>(20, left) : left);
    if (waited == WAIT_TIMEOUT && plan.killWhen && plan.killWhen()) {
      result.killed = true;
      if (ProgramKiller == nullptr || !ProgramKiller(killMarker)) TerminateProcess(pi.hProcess, 0xDEAD);
      WaitForSingleObject(pi.hProcess, 10000);
      waited = WAIT_OBJECT_0;
    }
  }
  if (waited != WAIT_OBJECT_0) {
    result.timedOut = true;
    TerminateProcess(pi.hProcess, 0xDEAD);
    WaitForSingleObject(pi.hProcess, 10000);
  }
  RemoveRunning(pi.hProcess);
  GetExitCodeProcess(pi.hProcess, &result.exitCode);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  // The program has ended, so a write the writer is still in waits for a
  // process the program left holding its input, which may never read it.
  // Past the bound the writer is ended in that write (it holds nothing
  // else), and our end of the pipe closed.
  const DWORD writerMs = OutputHeldMs == INFINITE ? INFINITE : plan.holdOpenMs + OutputHeldMs;
  if (!writer.JoinWithin(writerMs)) {
    result.inputHeld = true;
    TerminateThread(writer.thread, 1);
    if (writer.JoinWithin(10000)) ClosePipeOnce(input);
  }
  if (!inPath.empty() && OutputHeldMs != INFINITE && !FileLetGo(inPath, OutputHeldMs))
    result.inputHeld = true;
  // A channel still held open by a process the program started is left to
  // its reader, which owns it from then on.
  if (out.Finish(OutputHeldMs)) {
    result.out.swap(out.bytes);
    delete &out;
  } else {
    result.outputHeld = true;
    if (out.reader.thread == nullptr) {  // a file: read as it stands
      result.out.swap(out.bytes);
      delete &out;
    }
  }
  if (err.Finish(OutputHeldMs)) {
    result.err.swap(err.bytes);
    delete &err;
  } else {
    result.outputHeld = true;
    if (err.reader.thread == nullptr) {
      result.err.swap(err.bytes);
      delete &err;
    }
  }
  if (!inPath.empty()) DeleteFileA(inPath.c_str());
  return result;
}
