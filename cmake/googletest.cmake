# GoogleTest for the test program: an installed package first, else the sources that Debian's
# googletest package puts in /usr/src/googletest, built here with GoogleTest's own flags.
# With neither, KESTRUNE_TESTS is turned off for this build and only the program is built.
set(KESTRUNE_GOOGLETEST_SOURCE_DIR /usr/src/googletest
    CACHE PATH "GoogleTest sources to build when no installed GoogleTest is found")

find_package(GTest QUIET)
if(GTest_FOUND)
  message(STATUS "GoogleTest: the installed package")
elseif(EXISTS ${KESTRUNE_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt)
  message(STATUS "GoogleTest: building the sources in ${KESTRUNE_GOOGLETEST_SOURCE_DIR}")
  # Only the test framework itself: no mock library, nothing to install.
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${KESTRUNE_GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  if(NOT TARGET GTest::gtest_main)
    add_library(GTest::gtest_main ALIAS gtest_main)
  endif()
else()
  message(STATUS "GoogleTest not found (no installed package, no sources in "
                 "${KESTRUNE_GOOGLETEST_SOURCE_DIR}): building the program without its tests")
  set(KESTRUNE_TESTS OFF)
endif()
