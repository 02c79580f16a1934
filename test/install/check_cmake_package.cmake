# SPDX-License-Identifier: MIT
# The installed CMake package, as a project outside keyconv uses it:
# find_package(keyconv VERSION EXACT) finds it in the installed tree, and the
# project (test/install/consumer) builds in C++17 against the target
# keyconv::keyboardmap and reads the zmap the install test wrote.
# Variables: PREFIX (installed by the test install_tree), BINDIR, CXX, VERSION,
# SOURCE_DIR (the consumer project), BUILD_DIR (its build directory).
file(REMOVE_RECURSE "${BUILD_DIR}")

include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)

run("${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${BUILD_DIR}" "-DCMAKE_CXX_COMPILER=${CXX}"
    "-DCMAKE_PREFIX_PATH=${PREFIX}" "-DKEYCONV_VERSION=${VERSION}"
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF)
# The package of the installed tree, not one installed elsewhere.
string(FIND "${run_output}" "keyconv package: ${PREFIX}/" at)
if(at EQUAL -1)
  message(FATAL_ERROR "find_package(keyconv) did not take the package under ${PREFIX}:\n${run_output}")
endif()
run("${CMAKE_COMMAND}" --build "${BUILD_DIR}")
check_consumer_reads("${BUILD_DIR}/consumer" "${PREFIX}/${BINDIR}/zmapdump"
                     "${PREFIX}/example.zmap")
