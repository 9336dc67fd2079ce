// The self-test's cases and what they share. Each case returns what differed,
// empty when it held, or Skip(why) when this system cannot try it; the table
// of them is in case_table.cpp.
#pragma once

#include <string>

#include "run_program.h"
#include "stub_editor.h"

struct Case {
  const char *name;
  std::string (*run)();
  bool slow;  // left out by /quick
};

extern const Case kCases[];
extern const size_t kCaseCount;

// ---------------------------------------------------------------------------
// What the cases share

extern StubEditor *Editor;  // the stand-in editor the cases talk to
extern bool HaveConsole;    // the tools can share a console of ours

/// How long one run of a tool may take in an ordinary case: far more than a
/// real system needs, and a hung tool holds a /quick run a few minutes only.
const DWORD kToolMs = 10000;

/// How much longer than its plan's time a run of the rig may take, at most:
/// ending a program that outlived its time, its input's writer and its
/// output (run_program.h, OutputHeldMs).
const DWORD kRigMs = 30000;

/// A case's outcome that says the system cannot try it.
std::string Skip(const std::string &why);
bool IsSkip(const std::string &said, std::string *why);

/// `a` and `b` as one account of what differed.
std::string Join(const std::string &a, const std::string &b);

// ---------------------------------------------------------------------------
// The tools against the stand-in editor (tool_cases.cpp)

std::string FetchSelectionToPipe();
std::string FetchSelectionToFile();
std::string FetchWholeText();
std::string FetchCp932ToPipe();
std::string FetchCp932ToFile();
std::string FetchCp932ToConsole();
std::string FeedFromPipe();
std::string FeedFromSlowPipe();
std::string FeedFromFile();
std::string FeedNtFromPipe();
std::string FeedNtFromSlowPipe();
std::string FeedNtFromFile();
std::string FeedRefusedWithoutMarker();
std::string FeedEmptyInput();
std::string WrongWindow();
std::string ConsoleAsInput();
std::string Utf8BothWays();
std::string RoundTrip1Mib();
std::string FetchToAFailingOutput();
std::string FourFeedsFourFetchesAtOnce();
std::string BlockNameHeldBriefly();
std::string FeedAfterAKilledFeed();
std::string FeedAfterAKilledFetch();
std::string FeedWhileAFetchWaitsForItsReader();
std::string BlockNameHeldElsewhere();
std::string RoundTripLargest();

// ---------------------------------------------------------------------------
// What only a real system answers, asked directly (system_cases.cpp)

std::string EventUnderTheBlockName();
std::string NameAfterLastHandleWithAViewMapped();
std::string AtomOfAKilledProcessStays();
std::string AtomOfAnEndedProcessStaysUntilDeleted();
std::string AtomGoesWhenItsCountReachesZero();
std::string TurnOfAKilledOwnerComesAbandoned();

/// Whether the tools, in processes of their own, see the editor's window;
/// empty when they do, else what another process saw.
std::string WindowSeenFromAnotherProcess();
