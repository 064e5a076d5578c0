# Tests of the cross build for 64-bit Windows: GoogleTest built for the target
# from its sources, every test program run under Wine through the toolchain's
# emulator, in the build tree's own prefix.
set(SOLVANE_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH
    "GoogleTest sources, built for the target in a cross build")
add_subdirectory(${SOLVANE_GTEST_SOURCE_DIR}/googletest ${CMAKE_BINARY_DIR}/googletest
                 EXCLUDE_FROM_ALL)

# The prefix is made ready before any test runs: on a fresh prefix Wine starts
# helper processes that hold a test's output open until they exit.
add_test(NAME wine_prefix COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} wineboot -i)
set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine_prefix)

# One CTest test per program: listing the cases would run Wine at build time.
function(solvane_wine_test name)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine_prefix)
endfunction()
