/*
 * Puts each line said on standard output with LF and, once OpenReport has made the report file,
 * writes the same line to it with CR LF. A failed or short write, or a failed close, is kept as
 * the first loss (ReportIsWhole and ReportError), which ReportWhole and CloseReport give back
 * later. OpenReport must come first: until it makes SayLock, Say and ReportWhole run without the
 * lock. SayOnlyFromHere takes the lock for good, so Say from any other thread waits from then on.
 */
#include "report.h"

#include <cstdio>

#include "describe.h"

namespace {

HANDLE ReportFile = INVALID_HANDLE_VALUE;
bool ReportIsWhole = true;  // every line reached the report file
DWORD ReportError = 0;      // why the first line that did not, did not
CRITICAL_SECTION SayLock;  // Ctrl+C says its line from a thread of its own
bool SayLockMade = false;

}  // namespace

bool OpenReport(const std::string &path) {
  if (!SayLockMade) {
    InitializeCriticalSection(&SayLock);
    SayLockMade = true;
  }
  // An empty path means no report file; Say then writes to standard output alone.
  if (path.empty()) return true;
  ReportFile = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  return ReportFile != INVALID_HANDLE_VALUE;
}

bool CloseReport() {
  // Only the first loss is kept, so a failed close does not hide the error of an earlier failed
  // write.
  if (ReportFile != INVALID_HANDLE_VALUE && !CloseHandle(ReportFile) && ReportIsWhole) {
    ReportIsWhole = false;
    ReportError = GetLastError();
  }
  // Later Say calls then write to standard output alone.
  ReportFile = INVALID_HANDLE_VALUE;
  return ReportIsWhole;
}

bool ReportWhole(unsigned long *error) {
  if (SayLockMade) EnterCriticalSection(&SayLock);
  const bool whole = ReportIsWhole;
  *error = ReportError;
  if (SayLockMade) LeaveCriticalSection(&SayLock);
  return whole;
}

void SayOnlyFromHere() {
  // A critical section lets its owner enter it again, so this thread's own Say and ReportWhole
  // still go through.
  if (SayLockMade) EnterCriticalSection(&SayLock);  // never left
}

void Say(const std::string &line) {
  if (SayLockMade) EnterCriticalSection(&SayLock);
  fputs((line + "\n").c_str(), stdout);
  fflush(stdout);
  if (ReportFile != INVALID_HANDLE_VALUE) {
    const std::string bytes = line + "\r\n";
    DWORD written = 0;
    const BOOL wrote =
        WriteFile(ReportFile, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    // A write that succeeds but writes fewer bytes is kept with error 0, since the system gives no
    // error code for it.
    if ((!wrote || written != bytes.size()) && ReportIsWhole) {
      ReportIsWhole = false;
      ReportError = wrote ? 0 : GetLastError();
    }
  }
  if (SayLockMade) LeaveCriticalSection(&SayLock);
}

void Complain(const std::string &why) { fputs(("nvselftest: " + why + "\n").c_str(), stderr); }

// Truncates to tenths and does not round: 12345 ms gives "12.3 s", and 1999 ms gives "1.9 s".
std::string Seconds(DWORD ms) {
  char text[32];
  snprintf(text, sizeof text, "%lu.%lu s", static_cast<unsigned long>(ms / 1000),
           static_cast<unsigned long>(ms % 1000 / 100));
  return text;
}

void SayHeader(const char *version, const std::string &toolDir) {
  Say(std::string("nvselftest ") + version + ": the tools tried against a stand-in editor window");
  OSVERSIONINFOA info = {};
  info.dwOSVersionInfoSize = sizeof info;
  if (GetVersionExA(&info)) {
    const char *family = info.dwPlatformId == VER_PLATFORM_WIN32_NT        ? "NT family"
                         : info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS ? "95 family"
                                                                          : "other";
    // The 95 family keeps the version in the high word of the build number.
    const DWORD build = info.dwPlatformId == VER_PLATFORM_WIN32_NT ? info.dwBuildNumber
                                                                   : LOWORD(info.dwBuildNumber);
    Say("Windows: platform " + std::to_string(info.dwPlatformId) + " (" + family + "), version " +
        std::to_string(info.dwMajorVersion) + "." + std::to_string(info.dwMinorVersion) +
        ", build " + std::to_string(build) + ", service pack \"" +
        ShowBytes(info.szCSDVersion, 128) + "\"");
  } else {
    Say("Windows: GetVersionExA failed, error " + std::to_string(GetLastError()));
  }
  Say("Code pages: ANSI " + std::to_string(GetACP()) + ", OEM " + std::to_string(GetOEMCP()) +
      ", console input " + std::to_string(GetConsoleCP()) + ", console output " +
      std::to_string(GetConsoleOutputCP()));
  // IsWow64Process came with XP SP2; the 95 family and NT 4.0 lack it.
  typedef BOOL(WINAPI * IsWow64ProcessFn)(HANDLE, BOOL *);
  const IsWow64ProcessFn isWow64 = reinterpret_cast<IsWow64ProcessFn>(
      reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "IsWow64Process")));
  BOOL wow64 = FALSE;
  // There are three outcomes: the function is absent, the call fails, or its answer.
  if (isWow64 == nullptr)
    Say("WOW64: no (this system has no IsWow64Process)");
  else if (!isWow64(GetCurrentProcess(), &wow64))
    Say("WOW64: unknown (IsWow64Process failed, error " + std::to_string(GetLastError()) + ")");
  else
    Say(std::string("WOW64: ") + (wow64 ? "yes (a 32-bit process on 64-bit Windows)" : "no"));
  Say("Tools: " + ShowBytes(toolDir, 260));
}
