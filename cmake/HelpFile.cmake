# The help panels look for their file beside the running executable, as it lies in the installed
# application directory: a copy in the current build folder, where the folder's programs are built.
function(spoolwatch_help_file_beside_programs)
  configure_file(${PROJECT_SOURCE_DIR}/data/Spoolwatch.htx ${CMAKE_CURRENT_BINARY_DIR}/Spoolwatch.htx
    COPYONLY)
endfunction()
