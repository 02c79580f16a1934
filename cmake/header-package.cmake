# SPDX-License-Identifier: MIT
# The installed header <keyconv/keyboardmap.h> for programs outside the
# project that read zmap files: a pkg-config file and a CMake package, both
# saying where the header is and that it needs C++17 or later. The header
# is all there is (no library), so both go to the architecture-independent
# data directory.
include(CMakePackageConfigHelpers)

add_library(keyconv_keyboardmap INTERFACE)
set_target_properties(keyconv_keyboardmap PROPERTIES EXPORT_NAME keyboardmap)
target_include_directories(keyconv_keyboardmap INTERFACE
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_compile_features(keyconv_keyboardmap INTERFACE cxx_std_17)
install(TARGETS keyconv_keyboardmap EXPORT keyconvTargets)

set(keyconv_cmake_dir ${CMAKE_INSTALL_DATADIR}/cmake/keyconv)
install(EXPORT keyconvTargets NAMESPACE keyconv:: DESTINATION ${keyconv_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/keyconvConfigVersion.cmake
  COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/keyconvConfig.cmake
              ${PROJECT_BINARY_DIR}/keyconvConfigVersion.cmake
        DESTINATION ${keyconv_cmake_dir})

# The pkg-config file names the prefix it is installed under, which is known
# only at install time (cmake --install --prefix, or the package's /usr), so
# it is written then.
install(CODE "
  set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
  set(includedir \"${CMAKE_INSTALL_INCLUDEDIR}\")
  if(NOT IS_ABSOLUTE \"\${includedir}\")
    set(includedir \"\\\${prefix}/\${includedir}\")
  endif()
  set(PROJECT_VERSION \"${PROJECT_VERSION}\")
  configure_file(\"${CMAKE_CURRENT_LIST_DIR}/keyconv.pc.in\" \"${PROJECT_BINARY_DIR}/keyconv.pc\" @ONLY)
")
install(FILES ${PROJECT_BINARY_DIR}/keyconv.pc DESTINATION ${CMAKE_INSTALL_DATADIR}/pkgconfig)
