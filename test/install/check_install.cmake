# SPDX-License-Identifier: MIT
# Installs the build into a fresh prefix and uses what was installed the way
# a user would: the programs run, the man pages are there, and a program
# outside the project compiles against the installed header alone.
# Variables: BUILD_DIR, PREFIX, BINDIR, INCLUDEDIR, MANDIR, CXX, SOURCE_DIR,
# XKB2ZMAP (ON when xkb2zmap is built) and KMAP2ZMAP (ON when kmap2zmap is).
file(REMOVE_RECURSE "${PREFIX}")

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

function(expect_installed)
  foreach(f ${ARGN})
    if(NOT EXISTS "${PREFIX}/${f}")
      message(FATAL_ERROR "not installed: ${PREFIX}/${f}")
    endif()
  endforeach()
endfunction()

run("${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}")

expect_installed("${BINDIR}/keyconv" "${BINDIR}/zmapdump"
                 "${INCLUDEDIR}/keyconv/keyboardmap.h" "${INCLUDEDIR}/keyconv/platform/datastream.h"
                 "${MANDIR}/man1/keyconv.1" "${MANDIR}/man1/zmapdump.1")

set(zmap "${PREFIX}/example.zmap")
run("${PREFIX}/${BINDIR}/keyconv" "${SOURCE_DIR}/examples/layouts/example.kmap" "${zmap}")
run("${PREFIX}/${BINDIR}/zmapdump" --check "${zmap}")
string(REPLACE "${zmap}: valid zmap, " "" counts "${run_output}")

run("${CXX}" -std=c++20 -Wall -Wextra -Wpedantic -Werror -I "${PREFIX}/${INCLUDEDIR}"
    "${SOURCE_DIR}/test/install/consumer.cpp" -o "${PREFIX}/consumer")
run("${PREFIX}/consumer" "${zmap}")
if(NOT run_output STREQUAL counts)
  message(FATAL_ERROR "the consumer read '${run_output}', zmapdump '${counts}'")
endif()

if(XKB2ZMAP)
  expect_installed("${BINDIR}/xkb2zmap" "${MANDIR}/man1/xkb2zmap.1")
  # The installed program converts a keymap file without any XKB data.
  set(xkb_zmap "${PREFIX}/small.zmap")
  run("${PREFIX}/${BINDIR}/xkb2zmap" --xkb-root "${SOURCE_DIR}/test/data/xkb" --no-compose
      --keymap "${SOURCE_DIR}/test/data/xkb/small.xkb" small "${xkb_zmap}")
  run("${PREFIX}/${BINDIR}/zmapdump" --check "${xkb_zmap}")
endif()

if(KMAP2ZMAP)
  expect_installed("${BINDIR}/kmap2zmap" "${MANDIR}/man1/kmap2zmap.1")
  set(kmap_zmap "${PREFIX}/example-kmap2zmap.zmap")
  run("${PREFIX}/${BINDIR}/kmap2zmap" "${SOURCE_DIR}/examples/layouts/example.kmap" "${kmap_zmap}")
  run("${PREFIX}/${BINDIR}/zmapdump" --check "${kmap_zmap}")
endif()
