# The Windows builds' tests, registered in the host tree so that one ctest run
# covers everything. Each end-to-end test program (i686 and x86_64, each
# hosting a stand-in editor of its own width) runs against the tools of both
# widths, its cases shared out among entries as below. Runs that need 32-bit
# Wine are skipped on machines that cannot run it. The tools stand in
# <root>/<arch>/bin, the test programs in <root>/<arch>-tests.
set(NV_WINDOWS_BUILD_ROOT ${CMAKE_SOURCE_DIR}/build CACHE PATH "Folder holding the i686 and x86_64 builds")
set(RUN_WINE ${CMAKE_SOURCE_DIR}/scripts/run-wine.sh)

# Runs that need a Wine session to themselves (the self-test's, a test that
# fills the session's atom table) take one of a pool of prefixes, which ctest
# hands out: the resource file written here, which scripts/test.sh gives
# ctest, and scripts/prefix-pool.sh.
set(NV_WINE_PREFIX_POOL 8 CACHE STRING "How many runs with a Wine session of their own may go at once")
set(resource_ids)
foreach(id RANGE 1 ${NV_WINE_PREFIX_POOL})
  list(APPEND resource_ids "{\"id\": \"${id}\", \"slots\": 1}")
endforeach()
list(JOIN resource_ids ", " resource_ids)
file(WRITE ${CMAKE_BINARY_DIR}/resources.json
     "{\"version\": {\"major\": 1, \"minor\": 0},\n \"local\": [{\"wine_prefixes\": [${resource_ids}]}]}\n")

# The end-to-end suites and their cases. Most cases take a second or less and
# run together, one entry for the rest of a suite; cases that wait on purpose
# (a name held for good, a dead tool's message let run out, a silent writer)
# run in entries of their own, side by side, since a test that sleeps holds no
# core. Every case of the hostile editors' suite waits so: its cases are read
# from its source (the tree is configured again when that changes), and it has
# no rest. e2e.cases-registered checks the test program's own list of cases
# against these entries, both ways.
#
# The /utf8 suites each run where Wine's ANSI code page is their own, which
# Wine takes from the Unix locale (scripts/setup.sh makes them): 1252, 932
# (with the host's own table of code page 932) and 65001.
set(E2E_SUITES_WITH_A_REST Fetch Feed Utf8 Utf8Japanese Utf8UnicodeCodePage)
set(E2E_FILTER_Utf8 Utf8Test.)
set(E2E_FILTER_Utf8Japanese Utf8JapaneseTest.)
set(E2E_FILTER_Utf8UnicodeCodePage Utf8UnicodeCodePageTest.)
set(E2E_LOCALE_Utf8 C.UTF-8)
set(E2E_LOCALE_Utf8Japanese ja_JP.UTF-8)
set(E2E_LOCALE_Utf8UnicodeCodePage hi_IN.UTF-8)
set(cp932_table ${CMAKE_BINARY_DIR}/cp932-table.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/e2e/cp932_table.py)
execute_process(COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/e2e/cp932_table.py ${cp932_table}
                RESULT_VARIABLE cp932_made)
if(NOT cp932_made EQUAL 0)
  message(FATAL_ERROR "could not write ${cp932_table} (python3 and its cp932 codec)")
endif()
string(REPLACE "/" "\\" cp932_table_windows "Z:${cp932_table}")
set(E2E_ENVIRONMENT_Utf8Japanese "NV_CP932_TABLE=${cp932_table_windows}")
set(E2E_WAITING_Fetch)
set(E2E_WAITING_Feed FeedTest.NonBlockingPipeIsWaitedOutThroughSilence
                     FeedTest.SilentWriterCostsNoProcessorTime)
set(hostile_source ${CMAKE_SOURCE_DIR}/tests/e2e/hostile_editor_test.cpp)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${hostile_source})
file(STRINGS ${hostile_source} hostile_cases REGEX "^TEST_F\\(HostileEditorTest, [A-Za-z0-9_]+\\)")
list(TRANSFORM hostile_cases REPLACE "^TEST_F\\(HostileEditorTest, ([A-Za-z0-9_]+)\\).*" "HostileEditorTest.\\1")
set(E2E_WAITING_Hostile ${hostile_cases})
# Cases that fill what the whole Wine session shares (its atom table), and so
# run in a session of their own.
set(E2E_OWN_SESSION HostileEditorTest.ToolKilledWithTheAtomTableFullIsWaitedOut)

# One entry: the cases of `filter` for the tools of `tool_arch` against an
# editor of `editor_arch`. Its cost is about its seconds: an entry that waits
# long asks ctest to start it early, so that the short ones fill the gaps.
function(add_e2e_test name filter tool_arch editor_arch cost)
  set(session)
  if(filter IN_LIST E2E_OWN_SESSION)
    set(session --own-session)
  endif()
  add_test(NAME ${name}
           COMMAND ${RUN_WINE} ${session} --needs ${tool_arch} ${editor_arch}
                   ${NV_WINDOWS_BUILD_ROOT}/${editor_arch}-tests/tests/e2e_tests.exe
                   --tools=${NV_WINDOWS_BUILD_ROOT}/${tool_arch}/bin
                   --gtest_filter=${filter})
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600 LABELS e2e COST ${cost})
  if(session)
    set_tests_properties(${name} PROPERTIES RESOURCE_GROUPS wine_prefixes:1)
  endif()
endfunction()

# About how many seconds the longest waiting cases take in a whole run
# (2026-12-13, this 2-core machine), for ctest to start them first on a
# fresh clone, before it has times of its own; any other takes about 20.
set(E2E_SECONDS_ToolKilledWhereNoTurnCanBeHadIsWaitedOut 50)
set(E2E_SECONDS_ForeignHolderOfTheQueueName 50)
set(E2E_SECONDS_ToolKilledWithNobodyQueuedIsSeenByTheNextTool 50)
set(E2E_SECONDS_ToolKilledMidTransferCostsNoOtherToolItsText 45)
set(E2E_SECONDS_ToolKilledWithTheAtomTableFullIsWaitedOut 40)
set(E2E_SECONDS_SignTakenOverLastsUntilItsSettleHasRun 35)
set(E2E_SECONDS_BlockNameHeldForGoodIsGivenUpWithAReport 30)
set(E2E_SECONDS_StoppedToolSaysSoAndTheNextToolWaitsItOut 30)
set(E2E_SECONDS_StormOfFeedsAndFetchesAllArrive 25)
set(E2E_SECONDS_SlowReaderOfAFetchKeepsNoFeedWaiting 25)

set(e2e_waiting)
foreach(suite Fetch Feed Hostile)
  list(APPEND e2e_waiting ${E2E_WAITING_${suite}})
endforeach()
foreach(editor_arch i686 x86_64)
  foreach(tool_arch i686 x86_64)
    set(pair ${tool_arch}-tools.${editor_arch}-editor)
    foreach(suite ${E2E_SUITES_WITH_A_REST})
      set(filter "${suite}*")
      if(E2E_FILTER_${suite})
        set(filter "${E2E_FILTER_${suite}}*")
      endif()
      if(E2E_WAITING_${suite})
        list(JOIN E2E_WAITING_${suite} ":" waiting)
        string(APPEND filter ":-${waiting}")
      endif()
      add_e2e_test(e2e.${suite}.${pair} "${filter}" ${tool_arch} ${editor_arch} 20)
      if(E2E_LOCALE_${suite})
        set_property(TEST e2e.${suite}.${pair} APPEND PROPERTY ENVIRONMENT
                     LC_ALL=${E2E_LOCALE_${suite}} LANG=${E2E_LOCALE_${suite}} ${E2E_ENVIRONMENT_${suite}})
      endif()
    endforeach()
    foreach(case ${e2e_waiting})
      string(REGEX REPLACE "^([A-Za-z0-9_]+)Test\\.(.*)" "\\1.\\2" short ${case})
      string(REGEX REPLACE "^HostileEditor\\." "Hostile." short ${short})
      string(REGEX REPLACE "^.*\\." "" name ${case})
      set(seconds 20)
      if(E2E_SECONDS_${name})
        set(seconds ${E2E_SECONDS_${name}})
      endif()
      add_e2e_test(e2e.${short}.${pair} ${case} ${tool_arch} ${editor_arch} ${seconds})
    endforeach()
  endforeach()
endforeach()
# The quick set's share (ctest -L quick): the 32-bit pair, the release, with
# its suites' rests and the hostile cases that take a few seconds.
set(E2E_QUICK_Hostile ImpossibleTextLengths CutTextNeverPassesForTheText EditWindowOfAnotherProcess
                      WindowDestroyedInsideAMessage TwoFeedsAtOnceBothArrive
                      WindowClosedWhileToolsWaitIsSaid WindowClosedWhileAFeedReadsIsSaid
                      TextChangedAroundAGetIsNeverTakenCut ForeignAtomOfTheSignsNameIsLeftAlone)
set(quick_tests)
foreach(suite ${E2E_SUITES_WITH_A_REST})
  list(APPEND quick_tests e2e.${suite}.i686-tools.i686-editor)
endforeach()
foreach(case ${E2E_QUICK_Hostile})
  list(APPEND quick_tests e2e.Hostile.${case}.i686-tools.i686-editor)
endforeach()

set(rest_suites)
foreach(suite ${E2E_SUITES_WITH_A_REST})
  if(E2E_FILTER_${suite})
    list(APPEND rest_suites ${E2E_FILTER_${suite}})
  else()
    list(APPEND rest_suites ${suite})
  endif()
endforeach()
string(REPLACE ";" " " rest_suites "${rest_suites}")
string(REPLACE ";" " " waiting_cases "${e2e_waiting}")
add_test(NAME e2e.cases-registered
         COMMAND ${CMAKE_SOURCE_DIR}/tests/e2e/check_registered.sh "${rest_suites}" "${waiting_cases}"
                 -- ${RUN_WINE} x86_64 ${NV_WINDOWS_BUILD_ROOT}/x86_64-tests/tests/e2e_tests.exe
                 --tools=${NV_WINDOWS_BUILD_ROOT}/x86_64/bin --gtest_list_tests)
set_tests_properties(e2e.cases-registered PROPERTIES LABELS e2e)

# The programs as a user's Windows sees them: a version resource, and the
# release zip with the two 32-bit programs and a readme for their Notepad.
add_test(NAME windows.programs
         COMMAND ${CMAKE_SOURCE_DIR}/tests/check_programs.sh ${NV_WINDOWS_BUILD_ROOT})

# Whether the tools load on the oldest Windows of each width, from their PE
# headers and import tables; and that the check refuses a program built the
# same way with one import that Windows 95 to XP lack.
# The 32-bit self-test ships beside the tools and must load where they do.
set(NV_SELFTEST_EXE_i686 ${NV_WINDOWS_BUILD_ROOT}/i686/bin/nvselftest.exe)
set(NV_SELFTEST_EXE_x86_64)
foreach(arch i686 x86_64)
  add_test(NAME windows.platform.${arch}
           COMMAND ${CMAKE_SOURCE_DIR}/tests/platform/check_platform.sh ${arch} ${NV_WINDOWS_BUILD_ROOT}/${arch}/bin/nvfeed.exe
                   ${NV_WINDOWS_BUILD_ROOT}/${arch}/bin/nvfetch.exe ${NV_SELFTEST_EXE_${arch}})
  add_test(NAME windows.platform.${arch}.refuses-a-vista-import
           COMMAND ${CMAKE_SOURCE_DIR}/tests/platform/check_refuses.sh ${arch}
                   ${NV_WINDOWS_BUILD_ROOT}/${arch}/tests/vista_import_probe.exe GetTickCount64)
endforeach()

# Shell tests of nvfeed with standard input from the Unix side, for the tools
# of each width: a shell pipe (which Wine cannot peek) and a shell redirect
# from a file; a text of 320 MiB, beyond what a 32-bit process finds room for
# in one stretch, delivered to a 64-bit editor; and running out of memory.
set(RUN_SHELL_TEST ${CMAKE_SOURCE_DIR}/tests/e2e/run_shell_test.sh)
foreach(arch i686 x86_64)
  set(tools ${NV_WINDOWS_BUILD_ROOT}/${arch}/bin)
  set(stub64 ${NV_WINDOWS_BUILD_ROOT}/x86_64-tests/editor/norvale_stub.exe)
  add_test(NAME e2e.UnixPipe.${arch}
           COMMAND ${RUN_SHELL_TEST} ${arch} ${CMAKE_SOURCE_DIR}/tests/e2e/unix_pipe_test.sh
                   ${tools} ${NV_WINDOWS_BUILD_ROOT}/${arch}-tests/editor/norvale_stub.exe)
  add_test(NAME e2e.LargeFeed.${arch}
           COMMAND ${RUN_SHELL_TEST} ${arch} ${CMAKE_SOURCE_DIR}/tests/e2e/large_feed_test.sh
                   ${tools}/nvfeed.exe ${stub64})
  add_test(NAME e2e.OutOfMemory.${arch}
           COMMAND ${RUN_SHELL_TEST} ${arch} ${CMAKE_SOURCE_DIR}/tests/e2e/out_of_memory_test.sh
                   ${arch} ${tools}/nvfeed.exe ${stub64})
  set_tests_properties(e2e.UnixPipe.${arch} e2e.LargeFeed.${arch} e2e.OutOfMemory.${arch}
                       PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 400 LABELS e2e)
  # Half a minute of work each, started early rather than left for the end.
  set_tests_properties(e2e.LargeFeed.${arch} e2e.OutOfMemory.${arch} PROPERTIES COST 150)
endforeach()

# The self-test as a user runs it: its zip unpacked into an empty folder, run
# under Wine as the NT family (every case), as Windows 98 and as Windows 95
# (/quick: the slow cases show nothing new there); with a report it cannot
# write; and against broken copies of the tools, each of which it must fail
# with exit status 1, naming the cases that caught it. Each run has a Wine
# session to itself, out of the pool above.
set(SELFTEST_ZIP ${NV_WINDOWS_BUILD_ROOT}/nvtools-${PROJECT_VERSION}-selftest.zip)
set(RUN_SELFTEST ${CMAKE_SOURCE_DIR}/tests/selftest/run_selftest.sh)
set(BROKEN_TOOL ${NV_WINDOWS_BUILD_ROOT}/i686/tests/broken_tool.exe)
add_test(NAME selftest.nt COMMAND ${RUN_SELFTEST} ${SELFTEST_ZIP} nt)
add_test(NAME selftest.win98 COMMAND ${RUN_SELFTEST} ${SELFTEST_ZIP} win98 /quick)
add_test(NAME selftest.win95 COMMAND ${RUN_SELFTEST} ${SELFTEST_ZIP} win95 /quick)
add_test(NAME selftest.unwritable-report COMMAND ${RUN_SELFTEST} ${SELFTEST_ZIP} nt --unwritable-report /quick)
add_test(NAME selftest.full-report COMMAND ${RUN_SELFTEST} ${SELFTEST_ZIP} nt --full-report /quick)
# Under a Japanese Wine (code page 932, unpacked into a folder whose name
# ends in the byte 0x5C), where Wine's own console and its measure of a text
# that is no code-page-932 text differ from Windows (docs/selftest.md).
add_test(NAME selftest.japanese
         COMMAND ${RUN_SELFTEST} ${SELFTEST_ZIP} nt --japanese
                 "fetch: code-page-932 text, to the console" "round trip: 1 MiB" -- /quick)
set(selftest_tests selftest.nt selftest.win98 selftest.win95 selftest.japanese selftest.unwritable-report
                   selftest.full-report)

# Where other processes cannot see the self-test's window, it says so and
# ends (a Wine prefix of its own, made anew each time).
add_test(NAME selftest.unseen-window
         COMMAND ${CMAKE_SOURCE_DIR}/tests/selftest/unseen_window.sh ${SELFTEST_ZIP})
set_tests_properties(selftest.unseen-window PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300 LABELS selftest
                                                       COST 150)

# The broken tools: the tool, how it breaks (tests/selftest/broken_tool.cpp),
# whether the run needs the slow cases, and the cases that must catch it.
set(FETCH_PIPE "fetch: a selection (mode 1), to a pipe")
set(FETCH_WHOLE "fetch: the whole text when mode 1 brings none")
set(FETCH_FILE "fetch: code-page-932 text, to a file")
set(FETCH_CONSOLE "fetch: code-page-932 text, to the console")
set(FETCH_FAILING "fetch: an output that fails")
set(HELD "a block name held by another process, given up")
set(HELD_BRIEFLY "a block name held by another process for a while")
set(AFTER_KILLED_FEED "a feed killed in the editor's message")
set(AFTER_KILLED_FETCH "a fetch killed in the editor's message")
set(BROKEN_TOOLS
    "nvfetch|drop-last-byte|/quick|${FETCH_PIPE}|${FETCH_FILE}"
    "nvfetch|add-crlf|/quick|${FETCH_WHOLE}|${FETCH_FILE}"
    "nvfetch|print-twice|/quick|${FETCH_PIPE}|at once: four feeds and four fetches"
    "nvfetch|stop-at-64k|/quick|round trip: 1 MiB"
    "nvfetch|report-to-stdout|/quick|${FETCH_FAILING}"
    "nvfetch|exit-zero|/quick|${FETCH_FAILING}"
    "nvfetch|give-up-at-once|/quick|${HELD_BRIEFLY}"
    "nvfetch|use-held-block|/quick|${HELD_BRIEFLY}"
    "nvfetch|late-give-up|/all|${HELD_BRIEFLY}|${HELD}"
    "nvfetch|silent-on-console|/quick|${FETCH_CONSOLE}"
    "nvfetch|spaces-on-console|/quick|${FETCH_CONSOLE}"
    "nvfetch|blank-line-on-console|/quick|${FETCH_CONSOLE}"
    "nvfetch|hold-output|/quick|${FETCH_PIPE}|${FETCH_FILE}|round trip: 1 MiB"
    "nvfetch|hang|/quick|${FETCH_PIPE}|round trip: 1 MiB"
    "nvfeed|deliver-nothing|/quick|feed: from a pipe|feed: from a disk file"
    "nvfeed|lf-to-crlf|/quick|feed: from a pipe|feed /nt: from a disk file"
    "nvfeed|drop-last-byte-fed|/quick|feed: from a pipe, a slow writer|round trip: 1 MiB"
    "nvfeed|delete-sign|/quick|${AFTER_KILLED_FEED}|${AFTER_KILLED_FETCH}"
    "nvfeed|hold-input|/quick|feed: from a pipe|round trip: 1 MiB")
foreach(entry ${BROKEN_TOOLS})
  string(REPLACE "|" ";" fields "${entry}")
  list(POP_FRONT fields tool how which)
  set(options)
  if(which STREQUAL "/quick")
    set(options /quick)
  endif()
  set(name selftest.fails-with-a-broken-${tool}.${how})
  add_test(NAME ${name}
           COMMAND ${RUN_SELFTEST} ${SELFTEST_ZIP} nt --broken ${tool} ${how} ${BROKEN_TOOL} ${fields}
                   -- ${options})
  list(APPEND selftest_tests ${name})
endforeach()
# The tools and the self-test built from sources with one of the tools'
# constants changed (tests/selftest/changed_constant.sh names each; the zips
# come from scripts/build.sh): the self-test spells them itself, so it must
# fail those tools, in the cases named.
set(CHANGED_CONSTANTS
    "window-message|message: a wrong window"
    "waiting-marker|feed: from a pipe|feed /nt: from a disk file"
    "get-text-number|${FETCH_PIPE}|${FETCH_WHOLE}"
    "block-name|${FETCH_PIPE}|feed: from a pipe"
    "report-form|${FETCH_FAILING}")
foreach(entry ${CHANGED_CONSTANTS})
  string(REPLACE "|" ";" fields "${entry}")
  list(POP_FRONT fields which)
  set(name selftest.fails-with-a-changed-constant.${which})
  add_test(NAME ${name}
           COMMAND ${CMAKE_SOURCE_DIR}/tests/selftest/changed_constant.sh
                   ${NV_WINDOWS_BUILD_ROOT}/changed-constants ${which} ${fields})
  list(APPEND selftest_tests ${name})
endforeach()

# Ctrl+C in the middle of a run (the held block name's case, whose holder
# must not outlive it).
add_test(NAME selftest.ctrl-c COMMAND ${RUN_SELFTEST} ${SELFTEST_ZIP} nt --ctrl-c ${BROKEN_TOOL})
list(APPEND selftest_tests selftest.ctrl-c)
set_tests_properties(${selftest_tests} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 900 LABELS selftest
                                                  RESOURCE_GROUPS wine_prefixes:1 COST 100)
# The longest start first: a hung tool's run waits out every case's bound,
# and a changed constant is built before it is run.
set_tests_properties(selftest.fails-with-a-broken-nvfetch.hang PROPERTIES COST 400)
set_tests_properties(selftest.fails-with-a-broken-nvfetch.hold-output PROPERTIES COST 300)
foreach(entry ${CHANGED_CONSTANTS})
  string(REGEX REPLACE "\\|.*" "" which "${entry}")
  set_tests_properties(selftest.fails-with-a-changed-constant.${which} PROPERTIES COST 200)
endforeach()

# The rest of the quick set: one of each other kind.
list(APPEND quick_tests e2e.cases-registered windows.programs windows.platform.i686
     windows.platform.i686.refuses-a-vista-import e2e.UnixPipe.i686 selftest.win95)
set_property(TEST ${quick_tests} APPEND PROPERTY LABELS quick)
