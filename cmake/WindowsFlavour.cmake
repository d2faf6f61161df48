# The Windows flavour, cross-built with mingw-w64 and tested under Wine: the platform layer's Win32
# implementation (platform/windows/), the kernel, the PDF engines, the service wrapper and the
# entry with its shell; no window, CUPS, cairo or Qt yet.
find_package(Threads REQUIRED)
add_subdirectory(platform)
add_subdirectory(kernel)
# The PDF engines (outside/) on the cross-built MuPDF.
include(WindowsPdfDependencies)
add_subdirectory(outside)
# CLI11 is header-only: its headers alone, from the distribution's package, without the rest of
# the Linux include folder.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/cli11)
file(CREATE_LINK /usr/include/CLI ${CMAKE_BINARY_DIR}/cli11/CLI SYMBOLIC)
add_library(CLI11::CLI11 INTERFACE IMPORTED)
target_include_directories(CLI11::CLI11 SYSTEM INTERFACE ${CMAKE_BINARY_DIR}/cli11)
add_subdirectory(service)
add_subdirectory(app)

if(SPOOLWATCH_TESTS)
  enable_testing()
  # GoogleTest from the distribution's sources, built with the cross compiler (it names its
  # targets GTest::gtest and GTest::gtest_main itself).
  set(SPOOLWATCH_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${SPOOLWATCH_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # The test programs are listed when ctest runs, inside the Wine prefix scripts/test-windows.sh
  # prepares, not while building (which would make or use a prefix in the home folder).
  set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
  include(SpoolwatchTest)
  add_subdirectory(tests)
endif()
