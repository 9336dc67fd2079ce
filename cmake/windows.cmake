# The Windows programs, cross-compiled with MinGW-w64 and linked statically so
# that they need nothing but the system's own DLLs. One build tree holds either
# the tools (the release, win32 thread model) or the test programs that run
# them (the stand-in editor and the end-to-end tests, posix thread model).
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX)
add_link_options(-static -static-libgcc -static-libstdc++ $<$<CONFIG:Release>:-s>)

option(NV_TEST_PROGRAMS "Build the stand-in editor and the end-to-end tests instead of the tools" OFF)
if(NOT NV_TEST_PROGRAMS)
  # The tools see only what Windows 95 and NT 4.0 declare, so that a call the
  # oldest systems lack fails to compile before the platform check refuses it.
  add_compile_definitions(_WIN32_WINNT=0x0400 WINVER=0x0400)
endif()

add_library(nvcommon STATIC common/tool_common.cpp common/editor_link.cpp common/tool_run.cpp
            common/code_page.cpp)
target_link_libraries(nvcommon PUBLIC nvpure)
target_compile_options(nvcommon PRIVATE ${WARNINGS})

# The rig that the self-test and the end-to-end tests share: the stand-in
# editor, a library they run on a thread of their own, and running a program
# with the pipes, files and console a case wants. Both builds have it: the
# self-test ships with the tools, the end-to-end tests come with the editor.
# Neither part uses the tools' code (only win32.h's small owners): the
# protocol the editor answers is spelled by the program that links it, the
# self-test in its own words, the test programs with the tools' (TOOLS_PROTOCOL).
# Built only for a program that links it (the 64-bit tools' tree has none).
add_library(stubeditor STATIC EXCLUDE_FROM_ALL editor/stub_editor.cpp)
target_include_directories(stubeditor PUBLIC editor common)
target_compile_options(stubeditor PRIVATE ${WARNINGS})
set(TOOLS_PROTOCOL ${CMAKE_SOURCE_DIR}/editor/tools_protocol.cpp)
add_library(nvrig STATIC EXCLUDE_FROM_ALL rig/run_program.cpp)
target_include_directories(nvrig PUBLIC rig)
target_link_libraries(nvrig PUBLIC stubeditor)
target_compile_options(nvrig PRIVATE ${WARNINGS})

if(NV_TEST_PROGRAMS)
  # The stand-in editor as a program for the demo, the benchmark and trying
  # the tools by hand.
  add_executable(norvale_stub editor/main.cpp ${TOOLS_PROTOCOL})
  target_link_libraries(norvale_stub PRIVATE stubeditor nvcommon)
  target_compile_options(norvale_stub PRIVATE ${WARNINGS})
  set_target_properties(norvale_stub PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/editor)

  include(cmake/e2e.cmake)
  return()
endif()

enable_language(RC)

# Each program users get carries a version resource, as Windows programs are
# expected to.
function(add_release_program name description)
  set(TOOL_NAME ${name})
  set(TOOL_DESCRIPTION ${description})
  configure_file(${CMAKE_SOURCE_DIR}/cmake/version.rc.in ${CMAKE_BINARY_DIR}/${name}.rc @ONLY)
  add_executable(${name} ${ARGN} ${CMAKE_BINARY_DIR}/${name}.rc)
  target_compile_options(${name} PRIVATE ${WARNINGS})
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
    # Nothing in the tools takes an address for a signed number, so on 64-bit
    # Windows the 32-bit programs may use 4 GiB of address space, not 2.
    target_link_options(${name} PRIVATE -Wl,--large-address-aware)
  endif()
endfunction()

function(add_tool name description)
  add_release_program(${name} ${description} ${ARGN})
  target_link_libraries(${name} PRIVATE nvcommon)
endfunction()

add_tool(nvfetch "Prints the text of a Norvale editor window" nvfetch/main.cpp nvfetch/to_utf8.cpp)
add_tool(nvfeed "Hands standard input to a waiting Norvale editor window"
         nvfeed/main.cpp nvfeed/capture_input.cpp nvfeed/from_utf8.cpp)

# The self-test: built like the 32-bit tools, it runs them on the Windows it
# finds against a stand-in editor window of its own, with the rig the
# end-to-end tests use too. It judges the tools, so it links none of their
# code: what it expects of them it spells itself (selftest/protocol.cpp), and
# of the shared pure code it takes only its own describing of bytes and
# folders and the reading of double-byte characters. Its broken tools are
# the ctest runs' stand-ins for tools that fail in each way the self-test must
# catch.
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
  add_release_program(nvselftest "Tries nvfeed and nvfetch on this Windows and reports what holds"
                      selftest/main.cpp selftest/case_table.cpp selftest/tool_cases.cpp
                      selftest/system_cases.cpp selftest/report.cpp selftest/roles.cpp
                      selftest/protocol.cpp)
  target_link_libraries(nvselftest PRIVATE nvrig nvpure)
  target_compile_definitions(nvselftest PRIVATE NV_VERSION="${PROJECT_VERSION}")

  add_executable(broken_tool tests/selftest/broken_tool.cpp)
  target_link_libraries(broken_tool PRIVATE nvcommon)
  target_compile_options(broken_tool PRIVATE ${WARNINGS})
  set_target_properties(broken_tool PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
endif()

# A program built like the tools but for one import that Windows 95 to XP
# lack: the platform check must refuse it.
add_executable(vista_import_probe tests/platform/vista_import_probe.cpp)
target_include_directories(vista_import_probe PRIVATE common)
target_compile_options(vista_import_probe PRIVATE ${WARNINGS})
set_target_properties(vista_import_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

# The release a Windows user takes: the two 32-bit programs and a short
# readme, written as those systems' Notepad reads it: CR LF line ends, code
# page 932. readme.txt is Japanese, for the editor's users; readme-en.txt
# beside it is the English text, in the same code page, since it quotes the
# tools' Japanese messages. The self-test goes beside the release:
# nvselftest.exe with the two programs it tries, and its readmes made the
# same way.
find_program(ZIP_PROGRAM zip)
find_program(ICONV_PROGRAM iconv)

# Makes <dir>/<out> in code page 932 with CR LF line ends from the UTF-8
# source dist/<source>, with the version filled in, and appends it to the list
# named by `files`.
function(add_readme source dir out files)
  configure_file(${CMAKE_SOURCE_DIR}/dist/${source} ${dir}/${out}.utf8 @ONLY NEWLINE_STYLE CRLF)
  add_custom_command(
    OUTPUT ${dir}/${out}
    COMMAND ${ICONV_PROGRAM} -f UTF-8 -t CP932 -o ${dir}/${out} ${dir}/${out}.utf8
    DEPENDS ${dir}/${out}.utf8
    COMMENT "Writing ${out} in code page 932")
  set(${files} ${${files}} ${dir}/${out} PARENT_SCOPE)
endfunction()

# Packs nvtools-<version>-<kind>.zip from the programs (targets) given, the
# readme.txt made from dist/readme-<kind>.txt.in and, where there is one, the
# readme-en.txt made from dist/readme-<kind>-en.txt.in.
function(add_release_zip kind)
  set(zip ${CMAKE_BINARY_DIR}/../nvtools-${PROJECT_VERSION}-${kind}.zip)
  set(dir ${CMAKE_BINARY_DIR}/${kind})
  set(readmes)
  add_readme(readme-${kind}.txt.in ${dir} readme.txt readmes)
  if(EXISTS ${CMAKE_SOURCE_DIR}/dist/readme-${kind}-en.txt.in)
    add_readme(readme-${kind}-en.txt.in ${dir} readme-en.txt readmes)
  endif()
  set(files)
  foreach(program ${ARGN})
    list(APPEND files $<TARGET_FILE:${program}>)
  endforeach()
  add_custom_command(
    OUTPUT ${zip}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${zip}
    COMMAND ${ZIP_PROGRAM} -q -j -X ${zip} ${files} ${readmes}
    DEPENDS ${ARGN} ${readmes}
    COMMENT "Packing nvtools-${PROJECT_VERSION}-${kind}.zip")
  add_custom_target(${kind}_zip ALL DEPENDS ${zip})
endfunction()

if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686" AND ZIP_PROGRAM AND ICONV_PROGRAM)
  add_release_zip(win32 nvfeed nvfetch)
  add_release_zip(selftest nvselftest nvfeed nvfetch)
endif()

if(NV_BUILD_BENCH)
  add_subdirectory(bench)
endif()
