# The Debian packages, built by `cmake --build build --target package` (the
# tree, then cpack -G DEB) from what `cmake --install` installs, one binary
# package per install component, as Debian splits them:
#   big5plus (component modules): the modules, the transliteration library,
#     the gconv adapter with its fragment in glibc's gconv-modules.d/,
#     big5pconv with its manuals, catalogs and completion;
#   python3-big5plus (component python, python/): the Python package, for
#     the one Python version its extension is built for.
# Each has the copyright and the changelog in /usr/share/doc/<package>/.
# The maintainer scripts refresh glibc's gconv cache (big5plus) and
# byte-compile the Python package and remove what was compiled
# (python3-big5plus), as dh_python3's scripts do.
set(ICV_DEBIAN_DIR ${CMAKE_CURRENT_LIST_DIR}/debian)
set(ICV_MODULES_PACKAGE big5plus)
set(ICV_PYTHON_PACKAGE python3-big5plus)

# The changelog's newest entry names the version and the maintainer.
file(STRINGS ${ICV_DEBIAN_DIR}/changelog changelog_headings REGEX "^[a-z0-9][a-z0-9+.-]* \\(")
file(STRINGS ${ICV_DEBIAN_DIR}/changelog changelog_trailers REGEX "^ -- ")
list(GET changelog_headings 0 newest_heading)
list(GET changelog_trailers 0 newest_trailer)
string(REGEX MATCH "\\(([^)]+)\\)" _ "${newest_heading}")
set(changelog_version "${CMAKE_MATCH_1}")
string(REGEX MATCH "^ -- (.+>)  " _ "${newest_trailer}")
set(changelog_maintainer "${CMAKE_MATCH_1}")
if(NOT changelog_version STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/debian/changelog's newest entry is version ${changelog_version}, "
                      "the project's version is ${PROJECT_VERSION}: add an entry")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ICV_DEBIAN_DIR}/changelog)

# A native package's changelog, compressed as dpkg's tools compress it.
set(changelog_gz ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${changelog_gz}
  COMMAND ${CMAKE_COMMAND} -E copy ${ICV_DEBIAN_DIR}/changelog ${PROJECT_BINARY_DIR}/packaging/changelog
  COMMAND gzip -9 -n -f ${PROJECT_BINARY_DIR}/packaging/changelog
  DEPENDS ${ICV_DEBIAN_DIR}/changelog VERBATIM)
add_custom_target(package_changelog ALL DEPENDS ${changelog_gz})

# icv_install_package_docs(<component> <package>)
function(icv_install_package_docs component package)
  install(FILES ${ICV_DEBIAN_DIR}/copyright ${changelog_gz}
          DESTINATION share/doc/${package} COMPONENT ${component})
endfunction()
icv_install_package_docs(modules ${ICV_MODULES_PACKAGE})
# Only the package gives lintian a reason to read them.
install(FILES ${ICV_DEBIAN_DIR}/big5plus.lintian-overrides DESTINATION share/lintian/overrides
        RENAME ${ICV_MODULES_PACKAGE} COMPONENT modules EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${ICV_MODULES_PACKAGE})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${changelog_maintainer}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL modules)
# Libraries from the objects' needs (dpkg-shlibdeps). Built on Debian 12,
# that is a glibc that reads gconv-modules.d/ (2.35 and later): no Debian
# release had 2.34.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Stripped as dh_strip strips (strip.cmake), in place of CPACK_STRIP_FILES.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/strip.cmake)
# Laid out as `cmake --install` lays it out under the prefix.
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})

set(CPACK_DEBIAN_MODULES_PACKAGE_NAME ${ICV_MODULES_PACKAGE})
set(CPACK_DEBIAN_MODULES_PACKAGE_SECTION text)
set(CPACK_DEBIAN_MODULES_DESCRIPTION
"BIG5+ (Big5 Plus) iconv modules, glibc gconv adapter and converter
iconv modules converting UCS-2BE and UTF-8 to BIG5+ (Big5 Plus, the
extension of Big5 for Traditional Chinese) and back, with an optional
transliteration library. A gconv adapter registers BIG5PLUS (alias
BIG5-PLUS) with glibc, so iconv(1) and iconv_open(3) reach the modules in
every program. big5pconv is the command-line converter.")
# big5pconv loads ICU's library itself, and only for the character names
# of --report (converter/problem_report.cpp): without it they read
# <unnamed>.
set(CPACK_DEBIAN_MODULES_PACKAGE_RECOMMENDS ${BIG5PCONV_ICU_PACKAGE})
set(CPACK_DEBIAN_MODULES_PACKAGE_CONTROL_EXTRA ${ICV_DEBIAN_DIR}/postinst ${ICV_DEBIAN_DIR}/postrm)

if(ICV_PYTHON)
  icv_install_package_docs(python ${ICV_PYTHON_PACKAGE})
  list(APPEND CPACK_COMPONENTS_ALL python)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME ${ICV_PYTHON_PACKAGE})
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  set(CPACK_DEBIAN_PYTHON_DESCRIPTION
"BIG5+ (Big5 Plus) codec for Python 3
The Python package big5plus registers the codec big5plus (alias
big5-plus) with Python: str.encode(\"big5plus\") and bytes.decode(\"big5plus\")
convert through the BIG5+ iconv modules of the package big5plus, with the
modules' handling of missing characters and of illegal input.")
  # The extension is built for this one version of Python; it drives the
  # modules of the same build.
  math(EXPR next_minor "${Python3_VERSION_MINOR} + 1")
  set(python_version ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR})
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
      "${ICV_MODULES_PACKAGE} (= ${PROJECT_VERSION}), python3 (>= ${python_version}~), python3 (<< ${Python3_VERSION_MAJOR}.${next_minor})")
  set(BIG5PLUS_INSTALLED_PACKAGE_DIR ${CMAKE_INSTALL_PREFIX}/${ICV_PYTHON_DIR}/big5plus)
  foreach(script postinst prerm)
    configure_file(${ICV_DEBIAN_DIR}/python3.${script}.in ${PROJECT_BINARY_DIR}/packaging/python/${script}
                   @ONLY)
    list(APPEND CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/packaging/python/${script})
  endforeach()
endif()
include(CPack)
