# Installs binarySearch as a CMake package and a pkg-config module, with the docs (component
# binary_search_development), and the program with its man page where it is built (component
# binary_search_runtime). The header-only library has no binaries, so its package files go
# under the architecture-independent data directory.
include(CMakePackageConfigHelpers)

set(package binary_search)
set(package_config_dir "${CMAKE_INSTALL_DATADIR}/cmake/${package}")

install(TARGETS binary_search EXPORT binary_search-targets
  FILE_SET HEADERS COMPONENT binary_search_development)

install(EXPORT binary_search-targets
  NAMESPACE binary_search::
  DESTINATION "${package_config_dir}"
  COMPONENT binary_search_development)
# A caller of another major version is refused: each one changed the names (CHANGELOG.md).
write_basic_package_version_file("${PROJECT_BINARY_DIR}/${package}-config-version.cmake"
  COMPATIBILITY SameMajorVersion
  ARCH_INDEPENDENT)
install(FILES
  cmake/binary_search-config.cmake
  "${PROJECT_BINARY_DIR}/${package}-config-version.cmake"
  DESTINATION "${package_config_dir}"
  COMPONENT binary_search_development)

# The module finds the prefix relative to its own place, so it stays right under any
# `cmake --install --prefix`.
set(pkgconfig_dir "${CMAKE_INSTALL_DATADIR}/pkgconfig")
file(RELATIVE_PATH pkgconfig_to_prefix "/${pkgconfig_dir}" "/")
string(REGEX REPLACE "/$" "" pkgconfig_to_prefix "${pkgconfig_to_prefix}")
configure_file(cmake/binary_search.pc.in "${PROJECT_BINARY_DIR}/${package}.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/${package}.pc"
  DESTINATION "${pkgconfig_dir}"
  COMPONENT binary_search_development)

# The docs, with the plots they show, in the places their links expect.
install(FILES LICENSE README.md CHANGELOG.md CONTRIBUTING.md
  DESTINATION "${CMAKE_INSTALL_DOCDIR}"
  COMPONENT binary_search_development)
install(FILES docs/performance.md docs/reference.md docs/testing.md
  DESTINATION "${CMAKE_INSTALL_DOCDIR}/docs"
  COMPONENT binary_search_development)
install(DIRECTORY bench/results/
  DESTINATION "${CMAKE_INSTALL_DOCDIR}/bench/results"
  COMPONENT binary_search_development
  FILES_MATCHING PATTERN "*.svg" PATTERN "*.md" REGEX "/earlier/[^/]*\\.json$")

if(BINARY_SEARCH_BUILD_PROGRAM)
  install(TARGETS binary_search_demo RUNTIME COMPONENT binary_search_runtime)
  configure_file(doc/binary_search_demo.1.in "${PROJECT_BINARY_DIR}/binary_search_demo.1" @ONLY)
  install(FILES "${PROJECT_BINARY_DIR}/binary_search_demo.1"
    DESTINATION "${CMAKE_INSTALL_MANDIR}/man1"
    COMPONENT binary_search_runtime)
endif()
