// The end-to-end tests' rig: running the tools (the shared run_program) and
// what only Wine offers, the Linux processes behind its programs.
#pragma once

#include <string>

#include "run_program.h"

/// Full path of the stand-in editor program built beside this test program.
std::string StubEditorPath();

/// The Linux process id of the Wine process whose command line holds
/// `marker`, or 0. Wine shows a program's Windows command line there.
int FindLinuxProcess(const std::string &marker);

/// Kills the Linux process behind a Wine program, as `kill -9` from a shell
/// does; the way RunProgram ends a program whose `killWhen` says so here.
bool KillLinuxProcess(const std::string &marker);
