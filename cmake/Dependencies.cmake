# Every library from outside the project, found once for every folder, each as an imported
# target: threads, CUPS and giflib through CMake's own modules, Qt, CLI11 and GoogleTest through
# their packages, the rest through pkg-config as PkgConfig::<module>.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(Cups REQUIRED)
find_package(GIF REQUIRED)
find_package(CLI11 CONFIG REQUIRED)

set(SPOOLWATCH_QT_COMPONENTS Core Widgets PrintSupport)
if(SPOOLWATCH_TESTS)
  list(APPEND SPOOLWATCH_QT_COMPONENTS Test)
  find_package(GTest REQUIRED)
endif()
find_package(Qt6 REQUIRED COMPONENTS ${SPOOLWATCH_QT_COMPONENTS})

# One target a library, named after its pkg-config module (cairo with its PDF surface).
pkg_check_modules(cairo REQUIRED IMPORTED_TARGET cairo cairo-pdf)
pkg_check_modules(pangocairo REQUIRED IMPORTED_TARGET pangocairo)
pkg_check_modules(libtiff REQUIRED IMPORTED_TARGET libtiff-4)
pkg_check_modules(libjpeg REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(zlib REQUIRED IMPORTED_TARGET zlib)
pkg_check_modules(libdeflate REQUIRED IMPORTED_TARGET libdeflate)
pkg_check_modules(freetype REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(harfbuzz REQUIRED IMPORTED_TARGET harfbuzz)
pkg_check_modules(libsystemd REQUIRED IMPORTED_TARGET libsystemd)

# MuPDF ships as static archives; mupdf.pc lists the libraries they need in Libs.private.
pkg_check_modules(MUPDF REQUIRED mupdf)
add_library(MuPDF::MuPDF INTERFACE IMPORTED)
target_include_directories(MuPDF::MuPDF INTERFACE ${MUPDF_STATIC_INCLUDE_DIRS})
target_link_directories(MuPDF::MuPDF INTERFACE ${MUPDF_STATIC_LIBRARY_DIRS})
target_link_libraries(MuPDF::MuPDF INTERFACE ${MUPDF_STATIC_LIBRARIES})
