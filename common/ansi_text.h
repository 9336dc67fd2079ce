// Byte strings in the system's ANSI code page, which may hold double-byte
// characters: a lead byte, then a trail byte that can look like any other
// byte, a backslash included (code page 932: 表 is 0x95 0x5C). Such a string
// can only be read forwards from a known character start. Pure, no Windows
// header: the caller passes the code page's lead-byte test (IsDBCSLeadByte on
// Windows), so the host tests run the rules on a model of a code page.
#pragma once

#include <cstddef>
#include <string>

/// True when `byte` begins a double-byte character of the code page.
typedef bool (*LeadBytePredicate)(unsigned char byte);

/// Where the character that begins at `at` (below `count`) ends: 2 bytes on
/// for a lead byte, 1 for any other; a lead byte as the very last byte of the
/// string stands alone.
size_t NextCharacter(const char *bytes, size_t count, size_t at, LeadBytePredicate isLeadByte);

/// Where a stretch of whole characters that begins at `from` (a character
/// start) ends at the latest by `to` (at most `count`): `to` where a
/// character ends there, else the byte before it. Read backwards from `to`,
/// a byte that cannot lead ends a character (it stands alone, or trails),
/// and the lead-looking bytes after it pair up; so a stretch is cut without
/// reading it from its start.
size_t WholeCharactersEnd(const char *bytes, size_t count, size_t from, size_t to,
                          LeadBytePredicate isLeadByte);

/// The file name at the end of `path`: what follows its last folder separator
/// (\ or /) that is a character of its own, not the trail byte of a
/// double-byte character; the whole path when it has none.
std::string FileNameOfPath(const std::string &path, LeadBytePredicate isLeadByte);
