# Where the adapter installs. Under a prefix that holds glibc's own gconv
# directory (the default /usr), it goes into that directory with a fragment
# in its gconv-modules.d/ (read by glibc 2.35 and later), so that every
# program finds BIG5PLUS without GCONV_PATH; the install then refreshes
# glibc's cache, which glibc reads instead of the configuration files.
# Under any other prefix it keeps <prefix>/${ICV_GCONV_DIR} with its
# gconv-modules, for GCONV_PATH.

# icv_find_system_gconv_dir(<var>): glibc's gconv directory, the one holding
# its gconv-modules, or "" when none is found. Debian keeps it below the
# multiarch triplet's library folder, other systems beside their libc.so.6.
function(icv_find_system_gconv_dir var)
  set(triplet "${CMAKE_LIBRARY_ARCHITECTURE}")
  if(NOT triplet)
    execute_process(COMMAND ${CMAKE_C_COMPILER} -print-multiarch
                    OUTPUT_VARIABLE triplet OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  set(candidates "")
  if(triplet)
    list(APPEND candidates /usr/lib/${triplet}/gconv)
  endif()
  execute_process(COMMAND ${CMAKE_C_COMPILER} -print-file-name=libc.so.6
                  OUTPUT_VARIABLE libc OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(IS_ABSOLUTE "${libc}" AND EXISTS "${libc}")
    file(REAL_PATH "${libc}" libc)
    get_filename_component(libc_dir "${libc}" DIRECTORY)
    list(APPEND candidates ${libc_dir}/gconv)
  endif()
  list(APPEND candidates /usr/lib64/gconv /usr/lib/gconv)
  foreach(dir ${candidates})
    if(EXISTS ${dir}/gconv-modules OR IS_DIRECTORY ${dir}/gconv-modules.d)
      set(${var} ${dir} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${var} "" PARENT_SCOPE)
endfunction()

if(NOT DEFINED ICV_SYSTEM_GCONV_DIR)
  icv_find_system_gconv_dir(found)
  set(ICV_SYSTEM_GCONV_DIR "${found}" CACHE PATH
      "glibc's gconv directory; the adapter installs there when it lies below the prefix (empty: never)")
endif()

string(REGEX REPLACE "/+$" "" prefix "${CMAKE_INSTALL_PREFIX}")
string(LENGTH "${prefix}/" prefix_length)
string(SUBSTRING "${ICV_SYSTEM_GCONV_DIR}" 0 ${prefix_length} system_dir_head)
if(ICV_SYSTEM_GCONV_DIR AND system_dir_head STREQUAL "${prefix}/")
  string(SUBSTRING "${ICV_SYSTEM_GCONV_DIR}" ${prefix_length} -1 ICV_GCONV_INSTALL_DIR)
  set(ICV_GCONV_INSTALL_SYSTEM ON)
else()
  set(ICV_GCONV_INSTALL_DIR "${ICV_GCONV_DIR}")
  set(ICV_GCONV_INSTALL_SYSTEM OFF)
endif()
set(ICV_GCONV_INSTALL_DIR "${ICV_GCONV_INSTALL_DIR}" CACHE INTERNAL
    "Folder the adapter installs into, below the prefix")
set(ICV_GCONV_FRAGMENT big5plus.conf CACHE INTERNAL
    "The adapter's configuration file in gconv-modules.d/ of glibc's gconv directory")
message(STATUS "gconv adapter installs into <prefix>/${ICV_GCONV_INSTALL_DIR}")

if(NOT ICV_GCONV_INSTALL_SYSTEM)
  install(TARGETS big5p_gconv LIBRARY DESTINATION ${ICV_GCONV_INSTALL_DIR})
  install(FILES gconv-modules DESTINATION ${ICV_GCONV_INSTALL_DIR})
  return()
endif()

# The installed adapter loads the module relative to its own folder, which
# here is not the build tree's: a build of its own, named as in the tree.
icv_add_gconv_adapter(big5p_gconv_system ${CMAKE_CURRENT_BINARY_DIR}/system
  GCONV_DIR ${ICV_GCONV_INSTALL_DIR})
install(TARGETS big5p_gconv_system LIBRARY DESTINATION ${ICV_GCONV_INSTALL_DIR})

# The fragment: the lines of gconv-modules, whose module names glibc
# resolves against the gconv directory, where the adapter is.
file(STRINGS gconv-modules entries REGEX "^(alias|module)[ \t]")
list(JOIN entries "\n" entries)
set(fragment ${CMAKE_CURRENT_BINARY_DIR}/system/${ICV_GCONV_FRAGMENT})
file(GENERATE OUTPUT ${fragment} CONTENT
"# glibc gconv configuration for BIG5+ (Big5 Plus): the adapter BIG5PLUS.so
# in this directory. glibc's name parser drops \"+\", hence BIG5PLUS.
#	from		to		module		cost
${entries}
")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS gconv-modules)
install(FILES ${fragment} DESTINATION ${ICV_GCONV_INSTALL_DIR}/gconv-modules.d)

# Into the live system only: not for a staged install (DESTDIR, or CPack's
# own prefix), whose package refreshes the cache in its maintainer scripts.
find_program(ICV_ICONVCONFIG iconvconfig PATHS /usr/sbin /sbin)
if(ICV_ICONVCONFIG)
  install(CODE "
    string(REGEX REPLACE \"/+$\" \"\" prefix \"\${CMAKE_INSTALL_PREFIX}\")
    if(\"\$ENV{DESTDIR}\" STREQUAL \"\"
       AND \"\${prefix}/${ICV_GCONV_INSTALL_DIR}\" STREQUAL \"${ICV_SYSTEM_GCONV_DIR}\")
      message(STATUS \"Refreshing glibc's gconv cache: ${ICV_ICONVCONFIG}\")
      execute_process(COMMAND \"${ICV_ICONVCONFIG}\" RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
        message(FATAL_ERROR \"iconvconfig failed (\${status})\")
      endif()
    endif()")
else()
  message(STATUS "iconvconfig not found: an install does not refresh glibc's gconv cache")
endif()
