# SPDX-License-Identifier: MIT
# Run by cpack on the staged tree of the Debian package, before it is
# packed: what Debian's policy asks of a package beyond the installed files.
# - programs stripped of their symbols and of the .comment and .note
#   sections, as Debian strips them;
# - man pages, and documents larger than 4 KiB, compressed with gzip -9n
#   (no name and no time stamp, so the same tree gives the same bytes);
# - the licence as /usr/share/doc/keyconv/copyright, in the machine-readable
#   format, made from LICENSE (which is installed there too);
# - /usr/share/doc/keyconv/changelog.gz, the package's own changelog, which
#   points to NEWS.md for what changed.
# Variables from the project (cmake/deb-package.cmake): CPACK_KEYCONV_GZIP,
# CPACK_KEYCONV_STRIP, CPACK_KEYCONV_BINDIR, CPACK_KEYCONV_DOCDIR,
# CPACK_KEYCONV_MANDIR, CPACK_KEYCONV_LICENSE.
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(docdir "${root}/${CPACK_KEYCONV_DOCDIR}")
if(NOT CPACK_KEYCONV_GZIP)
  message(FATAL_ERROR "gzip is needed to compress the man pages of the package")
endif()

file(GLOB programs "${root}/${CPACK_KEYCONV_BINDIR}/*")
foreach(program ${programs})
  file(READ "${program}" magic LIMIT 4 HEX)
  if(magic STREQUAL "7f454c46")
    execute_process(COMMAND "${CPACK_KEYCONV_STRIP}" --remove-section=.comment
                            --remove-section=.note "${program}" RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "strip ${program} failed (${rc})")
    endif()
  endif()
endforeach()

function(compress file)
  execute_process(COMMAND "${CPACK_KEYCONV_GZIP}" -9n -f "${file}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "gzip -9n ${file} failed (${rc})")
  endif()
endfunction()

file(GLOB_RECURSE pages "${root}/${CPACK_KEYCONV_MANDIR}/*")
foreach(page ${pages})
  if(NOT page MATCHES "\\.gz$")
    compress("${page}")
  endif()
endforeach()

file(READ "${CPACK_KEYCONV_LICENSE}" licence)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" ignored "${licence}")
set(holders "${CMAKE_MATCH_1}")
string(REGEX REPLACE "^[^\n]*\n+Copyright[^\n]*\n+" "" terms "${licence}")
string(REGEX REPLACE "\n+$" "" terms "${terms}")
string(REGEX REPLACE "\n\n" "\n.\n" terms "${terms}")
string(REGEX REPLACE "\n" "\n " terms "${terms}")
file(WRITE "${docdir}/copyright"
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: ${CPACK_PACKAGE_NAME}\n"
  "\n"
  "Files: *\n"
  "Copyright: ${holders}\n"
  "License: Expat\n"
  " ${terms}\n")

# The date of the build, or SOURCE_DATE_EPOCH where it is set.
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE "${docdir}/changelog"
  "${CPACK_PACKAGE_NAME} (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium\n"
  "\n"
  "  * Release ${CPACK_PACKAGE_VERSION}; NEWS.md.gz in this directory says what it\n"
  "    brings.\n"
  "\n"
  " -- ${CPACK_PACKAGE_CONTACT}  ${date}\n")
compress("${docdir}/changelog")

file(GLOB docs "${docdir}/*")
foreach(doc ${docs})
  file(SIZE "${doc}" size)
  if(size GREATER 4096 AND NOT doc MATCHES "\\.gz$")
    compress("${doc}")
  endif()
endforeach()
