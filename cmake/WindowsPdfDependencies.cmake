# The libraries the PDF engines link on Windows: MuPDF and what it needs, cross-built as static
# libraries by scripts/windows/build-deps.sh into the prefix SPOOLWATCH_WINDOWS_DEPS names (the
# script's last line of output). Each is an imported target of the name the Linux build gives it,
# so that outside/ links them alike; static archives need their private libraries too, in
# pkg-config's order.
set(SPOOLWATCH_WINDOWS_DEPS "" CACHE PATH
  "Prefix of the cross-built PDF libraries (scripts/windows/build-deps.sh prints it)")
if(NOT EXISTS "${SPOOLWATCH_WINDOWS_DEPS}/.complete")
  message(FATAL_ERROR "SPOOLWATCH_WINDOWS_DEPS='${SPOOLWATCH_WINDOWS_DEPS}' is no complete build of "
    "the PDF libraries: run scripts/windows/build-deps.sh and pass the prefix it prints")
endif()
find_package(PkgConfig REQUIRED)
# Only the prefix and the cross compiler's own modules (zlib), never the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} "${SPOOLWATCH_WINDOWS_DEPS}/lib/pkgconfig:/usr/x86_64-w64-mingw32/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

function(spoolwatch_static_module target module)
  string(MAKE_C_IDENTIFIER "windows_${module}" found)
  pkg_check_modules(${found} REQUIRED ${module})
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  target_include_directories(${target} INTERFACE ${${found}_STATIC_INCLUDE_DIRS})
  target_compile_options(${target} INTERFACE ${${found}_STATIC_CFLAGS_OTHER})
  target_link_directories(${target} INTERFACE ${${found}_STATIC_LIBRARY_DIRS})
  target_link_libraries(${target} INTERFACE ${${found}_STATIC_LIBRARIES} Threads::Threads)
endfunction()

spoolwatch_static_module(MuPDF::MuPDF mupdf)
foreach(module libtiff-4 libjpeg zlib libdeflate freetype2 harfbuzz)
  string(REGEX REPLACE "(-4|2)$" "" name ${module})
  spoolwatch_static_module(PkgConfig::${name} ${module})
endforeach()
