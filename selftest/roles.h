// The self-test's other roles: copies of nvselftest.exe that it starts to
// stand for another process, never started by a user. Each holder waits for
// the self-test that started it and ends with it, however that ends.
//
//   /hold-block=NAME PARENT READY   holds a block named NAME
//   /hold-block-for=NAME PARENT READY MS
//                                   holds a block named NAME for MS
//                                   milliseconds, then ends: with
//                                   kHeldBlockWritten if the block was written
//                                   meanwhile
//   /hold-turn=NAME PARENT READY kill|exit
//                                   adds the atom NAME_Busy and owns the mutex
//                                   NAME_Turn, as a tool in its transfer does;
//                                   "exit" then ends without giving either back
//   /probe-name=NAME                prints what OpenFileMappingA and
//                                   CreateFileMappingA answer for NAME
//   /see-window=HANDLE              ends with 0 when HANDLE is a window of the
//                                   editor's class
//
// PARENT is the self-test's process id, READY an event it waits on.
#pragma once

#include <string>

#include "win32.h"

/// Runs the role `argv` names, if it names one; returns its exit status in
/// `status` and true then.
bool RunRole(int argc, char **argv, int *status);

/// A holder started: its process (null when it could not be started, with
/// `error` saying why).
struct Holder {
  HANDLE process = nullptr;
  std::string error;
};

/// Starts this program in the role `role` with `arguments` (the parent and
/// the ready event are added) and waits at most 30 s for it to be ready.
Holder StartHolder(const char *role, const std::string &arguments);

/// Ends a holder and waits at most 10 s for it to be gone.
void EndHolder(Holder &holder);

/// Waits at most `ms` for a holder to end by itself, then ends it; its exit
/// status, or STILL_ACTIVE if it had not ended.
DWORD WaitForHolder(Holder &holder, DWORD ms);

/// What a /hold-block-for= holder writes at the start of the block it holds
/// (with its NUL, and nothing after it). Nothing else writes there unless
/// the editor is asked for a text in that block, which no tool made; the
/// holder then ends with kHeldBlockWritten. The self-test's own tests tell a
/// brief holder's block by it.
inline constexpr char kBriefHoldMark[] = "nvselftest: held for a while";
const DWORD kHeldBlockWritten = 3;

/// The decimal number at `*at`, which moves past it and the spaces after it.
/// (Not strtoul or sscanf: they would import what the oldest msvcrt.dll is
/// not known to have.)
unsigned long ReadDecimal(const char **at);

/// This program's own path.
std::string SelfPath();
