# The Windows builds' tests, registered in the host tree so that one ctest run
# covers everything. Each end-to-end test program (i686 and x86_64, each
# hosting a stand-in editor of its own width) runs against the tools of both
# widths, suite by suite. Runs that need 32-bit Wine are skipped on machines
# that cannot run it. The tools stand in <root>/<arch>/bin, the test programs
# in <root>/<arch>-tests.
set(NV_WINDOWS_BUILD_ROOT ${CMAKE_SOURCE_DIR}/build CACHE PATH "Folder holding the i686 and x86_64 builds")
set(RUN_WINE ${CMAKE_SOURCE_DIR}/scripts/run-wine.sh)
set(E2E_SUITES Fetch Feed Hostile)

foreach(editor_arch i686 x86_64)
  foreach(tool_arch i686 x86_64)
    foreach(suite ${E2E_SUITES})
      set(name e2e.${suite}.${tool_arch}-tools.${editor_arch}-editor)
      add_test(NAME ${name}
               COMMAND ${RUN_WINE} --needs ${tool_arch} ${editor_arch}
                       ${NV_WINDOWS_BUILD_ROOT}/${editor_arch}-tests/tests/e2e_tests.exe
                       --tools=${NV_WINDOWS_BUILD_ROOT}/${tool_arch}/bin
                       --gtest_filter=${suite}*)
      # The hostile suite waits out held names and dead tools: about 3 minutes
      # natively, more where 32-bit Wine is emulated.
      set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 900 LABELS e2e)
    endforeach()
  endforeach()
endforeach()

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
endforeach()

# The self-test as a user runs it: its zip unpacked into an empty folder, run
# under Wine as the NT family (every case), as Windows 98 and as Windows 95
# (/quick: the slow cases show nothing new there); with a report it cannot
# write; and against broken copies of the tools, each of which it must fail
# with exit status 1, naming the cases that caught it. They share a Wine
# prefix of their own, one run at a time.
set(SELFTEST_ZIP ${NV_WINDOWS_BUILD_ROOT}/nvtools-${PROJECT_VERSION}-selftest.zip)
set(RUN_SELFTEST ${CMAKE_SOURCE_DIR}/tests/selftest/run_selftest.sh)
set(BROKEN_TOOL ${NV_WINDOWS_BUILD_ROOT}/i686/tests/broken_tool.exe)
add_test(NAME selftest.nt COMMAND ${RUN_SELFTEST} ${SELFTEST_ZIP} nt)
add_test(NAME selftest.win98 COMMAND ${RUN_SELFTEST} ${SELFTEST_ZIP} win98 /quick)
add_test(NAME selftest.win95 COMMAND ${RUN_SELFTEST} ${SELFTEST_ZIP} win95 /quick)
add_test(NAME selftest.unwritable-report COMMAND ${RUN_SELFTEST} ${SELFTEST_ZIP} nt --unwritable-report /quick)
add_test(NAME selftest.full-report COMMAND ${RUN_SELFTEST} ${SELFTEST_ZIP} nt --full-report /quick)
set(selftest_tests selftest.nt selftest.win98 selftest.win95 selftest.unwritable-report selftest.full-report)

# Where other processes cannot see the self-test's window, it says so and
# ends (a Wine prefix of its own, made anew each time).
add_test(NAME selftest.unseen-window
         COMMAND ${CMAKE_SOURCE_DIR}/tests/selftest/unseen_window.sh ${SELFTEST_ZIP})
set_tests_properties(selftest.unseen-window PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300 LABELS selftest)

# The broken tools: the tool, how it breaks (tests/selftest/broken_tool.cpp),
# whether the run needs the slow cases, and the cases that must catch it.
set(FETCH_PIPE "fetch: a selection (mode 1), to a pipe")
set(FETCH_WHOLE "fetch: the whole text when mode 1 brings none")
set(FETCH_FILE "fetch: code-page-932 text, to a file")
set(FETCH_CONSOLE "fetch: code-page-932 text, to the console")
set(FETCH_FAILING "fetch: an output that fails")
set(HELD "a block name held by another process, given up")
set(HELD_BRIEFLY "a block name held by another process for 2 s")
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
# constants changed (tests/selftest/changed_constant.sh names each): the
# self-test spells them itself, so it must fail those tools, in the cases
# named.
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
           COMMAND ${CMAKE_SOURCE_DIR}/tests/selftest/changed_constant.sh ${which} ${fields})
  list(APPEND selftest_tests ${name})
endforeach()

# Ctrl+C in the middle of a run (the held block name's case, whose holder
# must not outlive it).
add_test(NAME selftest.ctrl-c COMMAND ${RUN_SELFTEST} ${SELFTEST_ZIP} nt --ctrl-c ${BROKEN_TOOL})
list(APPEND selftest_tests selftest.ctrl-c)
set_tests_properties(${selftest_tests} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 900 LABELS selftest
                                                  RESOURCE_LOCK nv-selftest-wineprefix)
