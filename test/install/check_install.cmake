# SPDX-License-Identifier: MIT
# Installs the build into a fresh prefix and uses what was installed the way
# a user would: the programs run and say the project's version, the man
# pages and completions are there, and a program outside the project
# compiles in C++17 against the installed header alone.
# Variables: BUILD_DIR, PREFIX, BINDIR, INCLUDEDIR, MANDIR, COMPLETIONDIR, CXX,
# VERSION, SOURCE_DIR, XKB2ZMAP (ON when xkb2zmap is built) and KMAP2ZMAP (ON
# when kmap2zmap is).
file(REMOVE_RECURSE "${PREFIX}")

include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)

run("${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}")

set(programs keyconv zmapdump)
set(pages man1/keyconv.1 man1/zmapdump.1 man5/zmap.5)
if(XKB2ZMAP)
  list(APPEND programs xkb2zmap)
  list(APPEND pages man1/xkb2zmap.1)
endif()
if(KMAP2ZMAP)
  list(APPEND programs kmap2zmap)
  list(APPEND pages man1/kmap2zmap.1)
endif()
set(expected "${INCLUDEDIR}/keyconv/keyboardmap.h" "${INCLUDEDIR}/keyconv/platform/datastream.h")
foreach(program ${programs})
  list(APPEND expected "${BINDIR}/${program}" "${COMPLETIONDIR}/${program}")
endforeach()
foreach(page ${pages})
  list(APPEND expected "${MANDIR}/${page}")
endforeach()
foreach(f ${expected})
  if(NOT EXISTS "${PREFIX}/${f}")
    message(FATAL_ERROR "not installed: ${PREFIX}/${f}")
  endif()
endforeach()

# Every installed program but keyconv, which has no options at all, prints
# the same version line.
file(GLOB installed RELATIVE "${PREFIX}/${BINDIR}" "${PREFIX}/${BINDIR}/*")
foreach(program ${installed})
  if(NOT program STREQUAL "keyconv")
    run("${PREFIX}/${BINDIR}/${program}" --version)
    if(NOT run_output STREQUAL "${program} (keyconv) ${VERSION}\n")
      message(FATAL_ERROR "${program} --version says '${run_output}', "
                          "not '${program} (keyconv) ${VERSION}'")
    endif()
  endif()
endforeach()

set(zmap "${PREFIX}/example.zmap")
run("${PREFIX}/${BINDIR}/keyconv" "${SOURCE_DIR}/examples/layouts/example.kmap" "${zmap}")
run("${CXX}" -std=c++17 -Wall -Wextra -Wpedantic -Werror -I "${PREFIX}/${INCLUDEDIR}"
    "${SOURCE_DIR}/test/install/consumer.cpp" -o "${PREFIX}/consumer")
check_consumer_reads("${PREFIX}/consumer" "${PREFIX}/${BINDIR}/zmapdump" "${zmap}")

# The header that --header writes compiles as README and keyconv(1) show:
# after the installed header and the handler's class, which README shows as
# examples/defaultmap.cpp and the man page without its comment.
run("${PREFIX}/${BINDIR}/keyconv" --header "${SOURCE_DIR}/examples/layouts/example.kmap"
    "${PREFIX}/defaultmap.h")
run("${CXX}" -std=c++17 -Wall -Wextra -Wpedantic -Werror -I "${PREFIX}/${INCLUDEDIR}" -I "${PREFIX}"
    -c "${SOURCE_DIR}/examples/defaultmap.cpp" -o "${PREFIX}/defaultmap.o")
file(READ "${SOURCE_DIR}/examples/defaultmap.cpp" example)
file(READ "${SOURCE_DIR}/README.md" readme)
string(FIND "${readme}" "```cpp\n${example}```" at)
if(at EQUAL -1)
  message(FATAL_ERROR "README does not show examples/defaultmap.cpp as it is")
endif()
string(REGEX REPLACE "^(//[^\n]*\n)+" "" example_code "${example}")
file(READ "${SOURCE_DIR}/man/keyconv.1.in" page)
string(FIND "${page}" ".in +4n\n${example_code}.in\n" at)
if(at EQUAL -1)
  message(FATAL_ERROR "keyconv.1 does not show the code of examples/defaultmap.cpp as it is")
endif()

if(XKB2ZMAP)
  # The installed program converts a keymap file without any XKB data.
  set(xkb_zmap "${PREFIX}/small.zmap")
  run("${PREFIX}/${BINDIR}/xkb2zmap" --xkb-root "${SOURCE_DIR}/test/data/xkb" --no-compose
      --keymap "${SOURCE_DIR}/test/data/xkb/small.xkb" small "${xkb_zmap}")
  run("${PREFIX}/${BINDIR}/zmapdump" --check "${xkb_zmap}")
endif()

if(KMAP2ZMAP)
  set(kmap_zmap "${PREFIX}/example-kmap2zmap.zmap")
  run("${PREFIX}/${BINDIR}/kmap2zmap" "${SOURCE_DIR}/examples/layouts/example.kmap" "${kmap_zmap}")
  run("${PREFIX}/${BINDIR}/zmapdump" --check "${kmap_zmap}")
endif()
