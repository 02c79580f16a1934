# SPDX-License-Identifier: MIT
# The installed pkg-config file, as a program outside the project uses it:
# pkg-config finds the package in the installed tree (and nowhere else),
# knows its version and the C++ standard its header needs, and its flags are
# all it takes to compile a program in C++17 that reads the zmap the
# install test wrote.
# Variables: PKG_CONFIG, PREFIX (installed by the test install_tree), BINDIR,
# INCLUDEDIR, DATADIR, CXX, VERSION, SOURCE_DIR.
set(ENV{PKG_CONFIG_LIBDIR} "${PREFIX}/${DATADIR}/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)

foreach(query "--modversion;${VERSION}" "--variable=cxx_standard;17"
              "--variable=includedir;${PREFIX}/${INCLUDEDIR}")
  list(GET query 0 option)
  list(GET query 1 want)
  run("${PKG_CONFIG}" ${option} keyconv)
  string(STRIP "${run_output}" run_output)
  if(NOT run_output STREQUAL want)
    message(FATAL_ERROR "pkg-config ${option} keyconv says '${run_output}', not '${want}'")
  endif()
endforeach()

run("${PKG_CONFIG}" --cflags keyconv)
separate_arguments(cflags UNIX_COMMAND "${run_output}")
run("${CXX}" -std=c++17 -Wall -Wextra -Wpedantic -Werror ${cflags}
    "${SOURCE_DIR}/test/install/consumer.cpp" -o "${PREFIX}/consumer-pkgconfig")
check_consumer_reads("${PREFIX}/consumer-pkgconfig" "${PREFIX}/${BINDIR}/zmapdump"
                     "${PREFIX}/example.zmap")
