// How nvfetch hands its text to standard output. Pure, no Windows header, so
// the host tests check the rules.
#pragma once

#include <cstddef>

#include "ansi_text.h"

/// The most bytes one write to standard output carries. A console of Windows
/// 7 and earlier takes each write through a small heap it shares with the
/// process (64 KiB, less what is in use), and refuses one much beyond that
/// (ERROR_NOT_ENOUGH_MEMORY), so a character device gets small pieces; a pipe
/// or a file gets pieces of a megabyte, which take few calls for the bytes.
size_t OutputPieceSize(bool characterDevice);

/// Length of the console piece of `bytes` (`count` of them) that begins at
/// `at`, a character start below `count`: as many whole characters as fit in
/// `limit` bytes, and at least one. A console converts each write to
/// characters on its own, so a piece that ended between a lead byte and its
/// trail byte would show two wrong characters where one right one belongs.
size_t ConsolePieceLength(const char *bytes, size_t count, size_t at, size_t limit,
                          LeadBytePredicate isLeadByte);

/// The same where the ANSI code page is UTF-8 (65001), which has no lead bytes
/// in the double-byte sense: a piece never ends inside a UTF-8 character.
/// Characters are as NextUtf8Character reads them, so a malformed stretch
/// goes out a byte or a well-formed start at a time and never holds up the
/// rest.
size_t Utf8ConsolePieceLength(const char *bytes, size_t count, size_t at, size_t limit);
