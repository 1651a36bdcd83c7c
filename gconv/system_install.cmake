# Where the adapter installs. Under a prefix that holds glibc's own gconv
# directory (the default /usr), it goes into that directory with a fragment
# in its gconv-modules.d/ (read by glibc 2.35 and later), so that every
# program finds BIG5PLUS without GCONV_PATH; the install then refreshes
# glibc's cache, which glibc reads instead of the configuration files.
# Under any other prefix, or where glibc's cache cannot hold the adapter's
# steps (icv_gconv_cache_holds), it keeps <prefix>/${ICV_GCONV_DIR} with its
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

find_program(ICV_ICONVCONFIG iconvconfig PATHS /usr/sbin /sbin)

# icv_gconv_dir_below_prefix(<var>): glibc's gconv directory relative to
# the prefix, or "" when it does not lie below it.
function(icv_gconv_dir_below_prefix var)
  string(REGEX REPLACE "/+$" "" prefix "${CMAKE_INSTALL_PREFIX}")
  string(LENGTH "${prefix}/" prefix_length)
  string(SUBSTRING "${ICV_SYSTEM_GCONV_DIR}" 0 ${prefix_length} head)
  set(below "")
  if(ICV_SYSTEM_GCONV_DIR AND head STREQUAL "${prefix}/")
    string(SUBSTRING "${ICV_SYSTEM_GCONV_DIR}" ${prefix_length} -1 below)
  endif()
  set(${var} "${below}" PARENT_SCOPE)
endfunction()

# icv_write_gconv_fragment(<file>): the alias and module lines of
# gconv-modules, whose module names glibc resolves against the gconv
# directory, where the adapter is.
function(icv_write_gconv_fragment file)
  file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/gconv-modules entries REGEX "^(alias|module)[ \t]")
  list(JOIN entries "\n" entries)
  file(CONFIGURE OUTPUT ${file} CONTENT
"# glibc gconv configuration for BIG5+ (Big5 Plus): the adapter BIG5PLUS.so
# in this directory. glibc's name parser drops \"+\", hence BIG5PLUS.
#	from		to		module		cost
${entries}
" @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS gconv-modules)
endfunction()

# icv_gconv_cache_holds(<var> <folder>): whether iconvconfig builds a cache
# from glibc's configuration and <folder>'s. glibc's iconvconfig (2.36)
# crashes on a module line whose charset no step to or from INTERNAL names,
# so a fragment with such lines would break every later cache refresh.
function(icv_gconv_cache_holds var folder)
  set(${var} ON PARENT_SCOPE)
  if(ICV_ICONVCONFIG)
    execute_process(COMMAND ${ICV_ICONVCONFIG} -o ${folder}/trial.cache ${folder}
                    RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
    file(GLOB trial_files ${folder}/trial.cache*)
    file(REMOVE ${trial_files})
    if(NOT status EQUAL 0)
      set(${var} OFF PARENT_SCOPE)
    endif()
  endif()
endfunction()

set(system_folder ${CMAKE_CURRENT_BINARY_DIR}/system)
set(fragment_folder ${CMAKE_CURRENT_BINARY_DIR}/fragment)
set(fragment ${fragment_folder}/gconv-modules.d/big5plus.conf)
icv_gconv_dir_below_prefix(ICV_GCONV_INSTALL_DIR)
set(ICV_GCONV_INSTALL_SYSTEM OFF)
if(ICV_GCONV_INSTALL_DIR)
  icv_write_gconv_fragment(${fragment})
  icv_gconv_cache_holds(cache_holds ${fragment_folder})
  if(cache_holds)
    set(ICV_GCONV_INSTALL_SYSTEM ON)
  else()
    message(STATUS "glibc's iconvconfig cannot cache the lines of gconv/gconv-modules "
                   "(a charset with no step to or from INTERNAL): not registering the adapter "
                   "in ${ICV_SYSTEM_GCONV_DIR}")
  endif()
endif()
if(NOT ICV_GCONV_INSTALL_SYSTEM)
  set(ICV_GCONV_INSTALL_DIR "${ICV_GCONV_DIR}")
endif()
set(ICV_GCONV_INSTALL_DIR "${ICV_GCONV_INSTALL_DIR}" CACHE INTERNAL
    "Folder the adapter installs into, below the prefix")
set(ICV_GCONV_INSTALL_SYSTEM "${ICV_GCONV_INSTALL_SYSTEM}" CACHE INTERNAL
    "Whether the adapter installs registered in glibc's gconv directory")
message(STATUS "gconv adapter installs into <prefix>/${ICV_GCONV_INSTALL_DIR}")

if(NOT ICV_GCONV_INSTALL_SYSTEM)
  install(TARGETS big5p_gconv LIBRARY DESTINATION ${ICV_GCONV_INSTALL_DIR})
  install(FILES gconv-modules DESTINATION ${ICV_GCONV_INSTALL_DIR})
  return()
endif()

# The installed adapter loads the module relative to its own folder, which
# here is not the build tree's: a build of its own, named as in the tree.
icv_add_gconv_adapter(big5p_gconv_system ${system_folder} GCONV_DIR ${ICV_GCONV_INSTALL_DIR})
install(TARGETS big5p_gconv_system LIBRARY DESTINATION ${ICV_GCONV_INSTALL_DIR})
install(FILES ${fragment} DESTINATION ${ICV_GCONV_INSTALL_DIR}/gconv-modules.d)

# Into the live system only: not for a staged install (DESTDIR, or CPack's
# own prefix), whose package refreshes the cache in its maintainer scripts.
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
