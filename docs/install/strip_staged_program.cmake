# Run by cpack after it staged the installed files (CPACK_PRE_BUILD_SCRIPTS):
# strips the program as dh_strip does, so that no section only the build
# needs (.comment, .note) goes into the package.
file(GLOB_RECURSE programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
list(FILTER programs INCLUDE REGEX "/bin/kalimbrosa$")
foreach(program ${programs})
  execute_process(COMMAND strip --remove-section=.comment --remove-section=.note --strip-unneeded ${program}
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "cannot strip ${program}")
  endif()
endforeach()
