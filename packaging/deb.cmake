# The Debian package, built by `cpack -G DEB` in the build folder from what
# `cmake --install` installs: the modules, the transliteration library, the
# gconv adapter with its fragment in glibc's gconv-modules.d/, big5pconv and
# its manual, the Python package. Its maintainer scripts refresh glibc's
# gconv cache and remove what Python byte-compiled of the package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME big5plus)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Seed d138e098 maintainers <maintainers@users.noreply.c-seed-d138e098.example>"
    CACHE STRING "The package's maintainer, as Name <address>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "BIG5+ (Big5 Plus) iconv modules, glibc gconv adapter and converter")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"iconv modules converting UCS-2BE and UTF-8 to BIG5+ (Big5 Plus, the
extension of Big5 for Traditional Chinese) and back, with an optional
transliteration library. A gconv adapter registers BIG5PLUS (alias
BIG5-PLUS) with glibc, so iconv(1) and iconv_open(3) reach the modules in
every program. big5pconv is the command-line converter; the Python
package big5plus registers the codec big5plus with Python.")
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Libraries from the objects' needs (dpkg-shlibdeps). Built on Debian 12,
# that is a glibc that reads gconv-modules.d/ (2.35 and later): no Debian
# release had 2.34.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# big5pconv loads ICU's library itself, for --report (converter/).
set(CPACK_DEBIAN_PACKAGE_DEPENDS ${BIG5PCONV_ICU_PACKAGE})
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_LIST_DIR}/debian/postinst
    ${CMAKE_CURRENT_LIST_DIR}/debian/postrm)
if(ICV_PYTHON)
  set(BIG5PLUS_INSTALLED_PACKAGE_DIR ${CMAKE_INSTALL_PREFIX}/${ICV_PYTHON_DIR}/big5plus)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/prerm.in ${PROJECT_BINARY_DIR}/packaging/prerm
                 @ONLY)
  list(APPEND CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/packaging/prerm)
  # The extension is built for this one version of Python; the iconv
  # modules need no Python at all.
  math(EXPR next_minor "${Python3_VERSION_MINOR} + 1")
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS
      "python3 (>= ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}), python3 (<< ${Python3_VERSION_MAJOR}.${next_minor})")
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
# Laid out as `cmake --install` lays it out under the prefix.
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
include(CPack)
