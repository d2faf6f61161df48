# Registers the tests of every folder under tests/, so that what all tests share (discovery,
# labels, the private CUPS daemon's fixture, the help file) is written once.
include(GoogleTest)

# spoolwatch_add_test(NAME <test>
#   [SOURCES <file>... [LIBRARIES <target>...] [EXECUTABLE <target>]]
#   [COMMAND <program> <argument>... [WORKING_DIRECTORY <folder>]]
#   LABELS <label>...
#   [NEEDS_CUPSD] [HELP_FILE] [TIMEOUT <seconds>] [ENVIRONMENT <name=value>...]
#   [PROPERTIES <property> <value>...])
#
# SOURCES builds an executable (named EXECUTABLE, or else <test>) linked with LIBRARIES. With
# COMMAND, one test named <test> runs the command; without, every GoogleTest case of the
# executable is a test of its own. NEEDS_CUPSD makes the tests wait for the private CUPS daemon
# (tests/cupsd); HELP_FILE puts the help file beside the executable. PROPERTIES sets further test
# properties as set_tests_properties does.
function(spoolwatch_add_test)
  cmake_parse_arguments(PARSE_ARGV 0 ARG "NEEDS_CUPSD;HELP_FILE"
    "NAME;EXECUTABLE;WORKING_DIRECTORY;TIMEOUT" "SOURCES;LIBRARIES;COMMAND;LABELS;ENVIRONMENT;PROPERTIES")
  if(ARG_UNPARSED_ARGUMENTS OR ARG_KEYWORDS_MISSING_VALUES)
    message(FATAL_ERROR "spoolwatch_add_test(${ARG_NAME}): unknown or empty arguments "
      "${ARG_UNPARSED_ARGUMENTS} ${ARG_KEYWORDS_MISSING_VALUES}")
  endif()
  if(NOT ARG_NAME OR NOT ARG_LABELS)
    message(FATAL_ERROR "spoolwatch_add_test: a test needs a NAME and LABELS")
  endif()
  if(NOT ARG_SOURCES AND (ARG_LIBRARIES OR ARG_EXECUTABLE OR NOT ARG_COMMAND))
    message(FATAL_ERROR "spoolwatch_add_test(${ARG_NAME}): LIBRARIES, EXECUTABLE and GoogleTest "
      "discovery need SOURCES")
  endif()

  if(ARG_SOURCES)
    if(NOT ARG_EXECUTABLE)
      set(ARG_EXECUTABLE ${ARG_NAME})
    endif()
    add_executable(${ARG_EXECUTABLE} ${ARG_SOURCES})
    target_link_libraries(${ARG_EXECUTABLE} PRIVATE ${ARG_LIBRARIES})
  endif()
  if(ARG_HELP_FILE)
    spoolwatch_help_file_beside_programs()
  endif()

  set(properties)
  if(ARG_NEEDS_CUPSD)
    list(APPEND properties FIXTURES_REQUIRED cupsd)
  endif()
  if(ARG_TIMEOUT)
    list(APPEND properties TIMEOUT ${ARG_TIMEOUT})
  endif()
  list(APPEND properties ${ARG_PROPERTIES})

  if(ARG_COMMAND)
    set(directory)
    if(ARG_WORKING_DIRECTORY)
      set(directory WORKING_DIRECTORY ${ARG_WORKING_DIRECTORY})
    endif()
    add_test(NAME ${ARG_NAME} COMMAND ${ARG_COMMAND} ${directory})
    set_tests_properties(${ARG_NAME} PROPERTIES LABELS "${ARG_LABELS}")
    if(ARG_ENVIRONMENT)
      set_tests_properties(${ARG_NAME} PROPERTIES ENVIRONMENT "${ARG_ENVIRONMENT}")
    endif()
    if(properties)
      set_tests_properties(${ARG_NAME} PROPERTIES ${properties})
    endif()
    return()
  endif()

  # Discovery hands the properties on as one flat list, so a value cannot be a list itself.
  list(LENGTH ARG_LABELS labels)
  list(LENGTH ARG_ENVIRONMENT variables)
  if(labels GREATER 1 OR variables GREATER 1 OR ARG_WORKING_DIRECTORY)
    message(FATAL_ERROR "spoolwatch_add_test(${ARG_NAME}): discovered GoogleTest cases take one "
      "label, at most one environment variable and no WORKING_DIRECTORY")
  endif()
  if(ARG_ENVIRONMENT)
    list(APPEND properties ENVIRONMENT ${ARG_ENVIRONMENT})
  endif()
  # Listing a large test program's cases takes long in a sanitizer build on a busy machine.
  gtest_discover_tests(${ARG_EXECUTABLE} PROPERTIES LABELS ${ARG_LABELS} ${properties}
    DISCOVERY_TIMEOUT 120)
endfunction()
