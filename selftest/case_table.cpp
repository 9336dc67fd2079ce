// The self-test's cases in the order they run. Cases that may leave the
// editor behind them (a hung fetch) come last.
#include "cases.h"

const Case kCases[] = {
    // name                                                                   run          slow
    {"fetch: a selection (mode 1), to a pipe", FetchSelectionToPipe, false},
    {"fetch: a selection (mode 1), to a file", FetchSelectionToFile, false},
    {"fetch: the whole text when mode 1 brings none", FetchWholeText, false},
    {"fetch: code-page-932 text, to a pipe, byte for byte", FetchCp932ToPipe, false},
    {"fetch: code-page-932 text, to a file, byte for byte", FetchCp932ToFile, false},
    {"fetch: code-page-932 text, to the console, read back from the screen", FetchCp932ToConsole, false},
    {"feed: from a pipe", FeedFromPipe, false},
    {"feed: from a pipe, a slow writer", FeedFromSlowPipe, false},
    {"feed: from a disk file", FeedFromFile, false},
    {"feed /nt: from a pipe", FeedNtFromPipe, false},
    {"feed /nt: from a pipe, a slow writer", FeedNtFromSlowPipe, false},
    {"feed /nt: from a disk file", FeedNtFromFile, false},
    {"feed: refused without the waiting marker", FeedRefusedWithoutMarker, false},
    {"feed: an empty input delivers nothing", FeedEmptyInput, false},
    {"message: a wrong window (both tools), byte for byte", WrongWindow, false},
    {"message: a console as input (nvfeed), byte for byte", ConsoleAsInput, false},
    {"fetch: an output that fails (a pipe whose reader has gone, a file it may not write): "
     "exit status 1, the report on standard error",
     FetchToAFailingOutput, false},
    {"/utf8: this system's code page and UTF-8, both ways; a character it lacks refused", Utf8BothWays, false},
    {"round trip: 1 MiB", RoundTrip1Mib, false},
    {"at once: four feeds and four fetches on one window", FourFeedsFourFetchesAtOnce, false},
    {"a block name held by another process for a while, then let go: waited out", BlockNameHeldBriefly, false},
    {"system: an event under the block's name, as a tool sees it", EventUnderTheBlockName, false},
    {"system: a block's name once its last handle is closed, a view still mapped",
     NameAfterLastHandleWithAViewMapped, false},
    {"system: a global atom of a killed process stays", AtomOfAKilledProcessStays, false},
    {"system: a global atom of a process that ended stays until deleted",
     AtomOfAnEndedProcessStaysUntilDeleted, false},
    {"system: a global atom goes when its count reaches zero", AtomGoesWhenItsCountReachesZero, false},
    {"system: the turn of a killed owner comes to the next waiter abandoned",
     TurnOfAKilledOwnerComesAbandoned, false},
    {"a feed killed in the editor's message, nobody queued: the next feed's text arrives whole, once",
     FeedAfterAKilledFeed, false},
    {"a fetch killed in the editor's message, nobody queued: the next feed's text arrives whole, once",
     FeedAfterAKilledFetch, false},
    {"a feed while a fetch's reader does not read (8 s)", FeedWhileAFetchWaitsForItsReader, true},
    {"a block name held by another process, given up with a report (10 s)", BlockNameHeldElsewhere, true},
    {"round trip: the largest text up to 256 MiB", RoundTripLargest, true},
};

const size_t kCaseCount = sizeof kCases / sizeof kCases[0];
