# The documents' checks, registered with the Windows builds' tests: the
# release zip's two readmes read back (code page, line ends, every message of
# the tools named), and every command line that README.md, docs/ and the
# readmes show, run as shown under Wine against a stand-in editor window, with
# the tools of each width.
set(NV_RELEASE_ZIP ${NV_WINDOWS_BUILD_ROOT}/nvtools-${PROJECT_VERSION}-win32.zip)
add_test(NAME docs.readmes
         COMMAND ${CMAKE_SOURCE_DIR}/tests/docs/check_readmes.sh ${NV_RELEASE_ZIP} ${CMAKE_SOURCE_DIR})
set_tests_properties(docs.readmes PROPERTIES LABELS docs)
foreach(arch i686 x86_64)
  add_test(NAME docs.examples.${arch}
           COMMAND ${CMAKE_SOURCE_DIR}/tests/e2e/run_shell_test.sh ${arch}
                   ${CMAKE_SOURCE_DIR}/tests/docs/run_examples.sh
                   ${NV_WINDOWS_BUILD_ROOT}/${arch}/bin
                   ${NV_WINDOWS_BUILD_ROOT}/${arch}-tests/editor/norvale_stub.exe
                   ${CMAKE_SOURCE_DIR} ${NV_RELEASE_ZIP})
  set_tests_properties(docs.examples.${arch} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300 LABELS docs)
endforeach()
set_property(TEST docs.readmes docs.examples.i686 APPEND PROPERTY LABELS quick)
