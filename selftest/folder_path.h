// The self-test's folders as the system's ANSI code page spells them: bytes
// that may hold double-byte characters, whose trail byte can be 0x5C, a
// backslash on its own (code page 932: the last byte of "一覧表" is one).
// Pure, no Windows header: the caller passes the lead-byte test.
#pragma once

#include <string>

#include "ansi_text.h"

/// `path` without the folder separators (\ or /) it ends in; a trail byte
/// that reads as a backslash is part of its character and stays.
std::string WithoutTrailingSeparators(const std::string &path, LeadBytePredicate isLeadByte);

/// The folder that holds the file `path` names, without a separator at its
/// end; "." when `path` names no folder.
std::string FolderOfPath(const std::string &path, LeadBytePredicate isLeadByte);
