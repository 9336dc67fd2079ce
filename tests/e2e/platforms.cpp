// Copies of a tool that Wine runs as an old Windows version. Kept apart from
// the harness, which the self-test takes to a real Windows: this is Wine's
// business alone, and its registry calls have no place in the self-test.
#include "platforms.h"

#include <cstring>

#include "harness.h"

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
