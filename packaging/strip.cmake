# Run by CPack on the staged files before it packs them: strips the ELF
# objects as Debian's dh_strip does. Shared objects keep only what linking
# against them and loading them need (--strip-unneeded); every object loses
# the compiler's version notes (.comment, .note), which say nothing about
# the package.
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(file IN LISTS staged)
  if(IS_SYMLINK "${file}")
    continue()
  endif()
  file(READ "${file}" magic LIMIT 4 HEX)
  if(NOT magic STREQUAL "7f454c46")
    continue()
  endif()
  set(options --remove-section=.comment --remove-section=.note)
  get_filename_component(name "${file}" NAME)
  if(name MATCHES "\\.so(\\.[0-9]+)*$")
    list(APPEND options --strip-unneeded)
  endif()
  execute_process(COMMAND strip ${options} "${file}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "strip ${options} ${file} failed (${status})")
  endif()
endforeach()
