#include "code_page.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "ansi_text.h"
#include "tool_common.h"
#include "utf8.h"
#include "win32.h"

namespace {

// WC_NO_BEST_FIT_CHARS (Windows 2000 and later): no look-alike in place of a
// character the code page lacks ('a' for U+00E0, say, in some code pages).
const DWORD kNoBestFitChars = 0x400;

// Flags that a system refuses (ERROR_INVALID_FLAGS, or ERROR_INVALID_PARAMETER
// on NT 3.x): MB_ERR_INVALID_CHARS before Windows 2000, which then drops a
// byte that is no character; WC_NO_BEST_FIT_CHARS before Windows 2000, where
// the conversion back finds a look-alike. Once refused, not tried again.
bool InvalidCharsRefused = false;
bool NoBestFitRefused = false;

bool IsRefusedFlag(DWORD code) { return code == ERROR_INVALID_FLAGS || code == ERROR_INVALID_PARAMETER; }

/// MultiByteToWideChar from the ANSI code page, refusing a byte that is no
/// character where the system can.
int BytesToUnits(const char *bytes, size_t count, wchar_t *units, size_t room) {
  if (!InvalidCharsRefused) {
    const int n = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes, static_cast<int>(count),
                                      units, static_cast<int>(room));
    if (n > 0 || !IsRefusedFlag(GetLastError())) return n;
    InvalidCharsRefused = true;
  }
  return MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(count), units,
                             static_cast<int>(room));
}

/// WideCharToMultiByte to the ANSI code page, without look-alikes where the
/// system can; `*usedDefault` says whether a default character stood in.
int UnitsToBytes(const wchar_t *units, size_t count, char *bytes, size_t room, BOOL *usedDefault) {
  *usedDefault = FALSE;
  if (!NoBestFitRefused) {
    const int n = WideCharToMultiByte(CP_ACP, kNoBestFitChars, units, static_cast<int>(count), bytes,
                                      static_cast<int>(room), nullptr, usedDefault);
    if (n > 0 || !IsRefusedFlag(GetLastError())) return n;
    NoBestFitRefused = true;
  }
  return WideCharToMultiByte(CP_ACP, 0, units, static_cast<int>(count), bytes,
                             static_cast<int>(room), nullptr, usedDefault);
}

/// Whether `count` bytes at `bytes` convert back to exactly the `length`
/// units at `units`: no look-alike and no default character stands in them.
/// A character with two codes in the code page converts back to itself from
/// either.
bool ConvertsBack(const char *bytes, size_t count, const wchar_t *units, size_t length) {
  static std::vector<wchar_t> back;
  back.resize(count + 1);
  const int n = MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(count), back.data(),
                                    static_cast<int>(back.size()));
  return n >= 0 && static_cast<size_t>(n) == length &&
         std::equal(units, units + length, back.begin());
}

size_t CountCharacters(const char *bytes, size_t count) {
  size_t characters = 0;
  for (size_t at = 0; at < count; at = NextCharacter(bytes, count, at, IsAnsiLeadByte)) ++characters;
  return characters;
}

}  // namespace

bool AnsiCodePageIsUtf8() { return GetACP() == CP_UTF8; }

std::string AnsiCodePageName() { return "code page " + std::to_string(GetACP()); }

size_t AnsiToUtf16(const char *bytes, size_t count, char16_t *units, size_t *refused) {
  wchar_t *wide = reinterpret_cast<wchar_t *>(units);
  if (count == 0) return 0;
  // Where the system cannot refuse, it drops: every character of an ANSI
  // code page gives one unit, so fewer units than characters tell.
  const int n = BytesToUnits(bytes, count, wide, count);
  if (n > 0 && (!InvalidCharsRefused || static_cast<size_t>(n) == CountCharacters(bytes, count)))
    return static_cast<size_t>(n);
  for (size_t at = 0; at < count;) {
    const size_t next = NextCharacter(bytes, count, at, IsAnsiLeadByte);
    wchar_t one[2];
    if (BytesToUnits(bytes + at, next - at, one, 2) != 1) {
      *refused = at;
      return 0;
    }
    at = next;
  }
  *refused = 0;  // each converts alone, not all together: the first is as good a place as any
  return 0;
}

size_t Utf16ToAnsi(const char16_t *units, size_t count, char *bytes, size_t *lacked) {
  const wchar_t *wide = reinterpret_cast<const wchar_t *>(units);
  if (count == 0) return 0;
  BOOL usedDefault = FALSE;
  const int n = UnitsToBytes(wide, count, bytes, 2 * count, &usedDefault);
  if (n > 0 && !usedDefault && ConvertsBack(bytes, static_cast<size_t>(n), wide, count))
    return static_cast<size_t>(n);
  for (size_t at = 0; at < count;) {
    uint32_t codePoint = 0;
    const size_t next = NextUtf16Character(units, count, at, &codePoint);
    char one[8];
    const int k = UnitsToBytes(wide + at, next - at, one, sizeof one, &usedDefault);
    if (k <= 0 || usedDefault || !ConvertsBack(one, static_cast<size_t>(k), wide + at, next - at)) {
      *lacked = at;
      return 0;
    }
    at = next;
  }
  *lacked = 0;
  return 0;
}
