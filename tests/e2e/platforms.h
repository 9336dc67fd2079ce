// Running a tool as Wine shows it an old Windows version.
#pragma once

#include <string>

/// Which Windows a tool runs as: the NT family (Wine's own setting), or an
/// old Windows version, which puts the tools in their plain mode.
enum Platform { NT, WIN98, WIN95 };
const char *PlatformName(Platform p);

/// Makes copies of tool `name` that Wine runs as Windows 98 and as Windows
/// 95: Wine takes the version it shows a program from the registry key named
/// after the program's file name, so each copy has a name, and a key, of its
/// own (one per test process, as runs side by side share the registry).
void MakePlatformCopies(const char *name);
void RemovePlatformCopies(const char *name);

/// The program to run for tool `name` as `platform`: the tool itself for NT,
/// else its copy.
std::string ToolPathFor(const char *name, Platform platform);
