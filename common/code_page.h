// The system's ANSI code page, the editor's, beside UTF-8, the command line's
// with /utf8: Windows' own conversion between the code page and UTF-16, held
// to what it can do without loss, on every Windows the tools run on. The
// UTF-8 side is ours (utf8.h).
#pragma once

#include <cstddef>
#include <string>

/// Whether the ANSI code page is UTF-8 (65001, a setting of Windows 10 and
/// 11): the editor's text is UTF-8 already, and /utf8 has nothing to convert.
bool AnsiCodePageIsUtf8();

/// "code page 932": the ANSI code page, as a report names it.
std::string AnsiCodePageName();

/// Converts `count` bytes of the ANSI code page (whole characters) at
/// `bytes` to UTF-16 at `units` (room for `count` units: no character of an
/// ANSI code page takes two). Returns the units written; where the system
/// refuses a byte as no character of the code page (a lone lead byte, a
/// double-byte code it does not define), returns 0 with the offset of the
/// first such byte in `*refused`.
size_t AnsiToUtf16(const char *bytes, size_t count, char16_t *units, size_t *refused);

/// Converts `count` UTF-16 units (whole characters) at `units` to the ANSI
/// code page at `bytes` (room for twice `count` bytes). Returns the bytes
/// written; where a character has no code of its own in the code page (the
/// system would put a default character, or a look-alike, in its place),
/// returns 0 with the unit offset of the first such character in `*lacked`.
size_t Utf16ToAnsi(const char16_t *units, size_t count, char *bytes, size_t *lacked);
