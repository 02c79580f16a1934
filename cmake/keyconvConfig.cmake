# SPDX-License-Identifier: MIT
# CMake package of the header <keyconv/keyboardmap.h>, for programs that read
# zmap files: find_package(keyconv) gives the target keyconv::keyboardmap,
# which carries the include directory and asks for C++17 or later.
include("${CMAKE_CURRENT_LIST_DIR}/keyconvTargets.cmake")
