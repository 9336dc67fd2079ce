# The end-to-end tests: a GoogleTest program, built with MinGW from the
# GoogleTest sources, that starts the real tools under Wine.
set(GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory(${GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

file(GLOB E2E_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/e2e/*.cpp)
add_executable(e2e_tests ${E2E_SOURCES} ${TOOLS_PROTOCOL})
target_include_directories(e2e_tests PRIVATE tests/e2e)
target_link_libraries(e2e_tests PRIVATE nvrig nvcommon gtest)
target_compile_options(e2e_tests PRIVATE ${WARNINGS})
set_target_properties(e2e_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
