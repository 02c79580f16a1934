# SPDX-License-Identifier: MIT
# The Debian package, made by CPack from what the install rules install:
# a program or man page with an install() rule is in the package without a
# change here. `cpack -G DEB` in the build directory writes it (configured
# with packaging/build-deb, the build gets Debian's hardening flags too).
#
# On top of the installed tree the package gets what Debian's policy asks of
# it (packaging/deb-staging.cmake, run on the staged tree): programs
# stripped, man pages and long documents compressed with gzip -9n, the
# licence as the copyright file in the machine-readable format, and a
# changelog.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME keyconv)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the keyconv developers")
set(KEYCONV_PACKAGE_MAINTAINER "keyconv developers <keyconv@example.org>" CACHE STRING
    "Name and e-mail address for the package's Maintainer field")
set(CPACK_PACKAGE_CONTACT "${KEYCONV_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keyboard maps for the Zv evdev keyboard handler")
set(keyconv_description
    "keyconv converts Linux console keymaps, as console-data and kbd install them,\n"
    "into zmap files, the binary keyboard maps that the evdev keyboard handler of\n"
    "the Zv application framework loads, or into the header of its compiled-in\n"
    "default keymap. zmapdump shows, checks and queries zmap files.")
if(KEYCONV_HAVE_KMAP2ZMAP)
  list(APPEND keyconv_description
       " kmap2zmap reads\n"
       "the same keymaps as the console's loadkeys reads them, with every symbol name\n"
       "it accepts.")
endif()
if(KEYCONV_HAVE_XKB2ZMAP)
  list(APPEND keyconv_description
       " xkb2zmap makes\n"
       "zmap files from the XKB layouts of xkeyboard-config through libxkbcommon.")
endif()
list(APPEND keyconv_description
     "\n\nThe package also holds the C++ header for programs that read zmap files,\n"
     "with a pkg-config file and a CMake package, and bash completion.")
string(CONCAT CPACK_PACKAGE_DESCRIPTION ${keyconv_description})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries the programs link, each with the version it needs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "console-data")
if(KEYCONV_HAVE_XKB2ZMAP)
  # xkb2zmap reads the XKB data itself, and the Compose files of the X
  # locales for compose rules (without them it writes none).
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "xkb-data")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libx11-data")
  if(DEFINED XKB2ZMAP_REGISTRY_LIBRARY)
    # A registry library that xkb2zmap opens at run time instead of linking
    # it is invisible to dpkg-shlibdeps; the registry API is 1.0's.
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libxkbregistry0 (>= 1.0.0)")
  endif()
endif()

find_program(KEYCONV_GZIP gzip)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/deb-staging.cmake)
# For that script, which runs inside cpack.
set(CPACK_KEYCONV_GZIP ${KEYCONV_GZIP})
set(CPACK_KEYCONV_STRIP ${CMAKE_STRIP})
set(CPACK_KEYCONV_BINDIR ${CMAKE_INSTALL_BINDIR})
set(CPACK_KEYCONV_DOCDIR ${CMAKE_INSTALL_DOCDIR})
set(CPACK_KEYCONV_MANDIR ${CMAKE_INSTALL_MANDIR})
set(CPACK_KEYCONV_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
include(CPack)
