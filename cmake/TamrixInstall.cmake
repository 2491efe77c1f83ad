# SPDX-License-Identifier: MIT
# Install rules and packages: the two libraries (shared with their SONAME
# links, or static), the public headers, a CMake package
# (find_package(tamrix_renderer CONFIG) -> tamrix::renderer and
# tamrix::layout), a pkg-config file for each and the licence; cpack turns
# the same tree into a .deb and a .tar.gz.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS tamrix_renderer tamrix_layout EXPORT tamrix_rendererTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/tamrix_renderer.h
  ${PROJECT_SOURCE_DIR}/include/tamrix_layout.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(TAMRIX_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/tamrix_renderer)
install(EXPORT tamrix_rendererTargets
  NAMESPACE tamrix::
  DESTINATION ${TAMRIX_CMAKE_DIR})
configure_package_config_file(
  ${CMAKE_CURRENT_LIST_DIR}/tamrix_rendererConfig.cmake.in
  ${PROJECT_BINARY_DIR}/tamrix_rendererConfig.cmake
  INSTALL_DESTINATION ${TAMRIX_CMAKE_DIR})
# The interface is kept stable within a major version.
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/tamrix_rendererConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/tamrix_rendererConfig.cmake
  ${PROJECT_BINARY_DIR}/tamrix_rendererConfigVersion.cmake
  DESTINATION ${TAMRIX_CMAKE_DIR})

# pkg-config: paths relative to the .pc file itself, so that the install
# prefix may still change at install time (cmake --install --prefix).
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(TAMRIX_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(TAMRIX_PC_LIBDIR "${CMAKE_INSTALL_FULL_LIBDIR}")
  set(TAMRIX_PC_INCLUDEDIR "${CMAKE_INSTALL_FULL_INCLUDEDIR}")
else()
  file(RELATIVE_PATH _tamrix_pc_up /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
  string(REGEX REPLACE "/$" "" _tamrix_pc_up "${_tamrix_pc_up}")
  set(TAMRIX_PC_PREFIX "\${pcfiledir}/${_tamrix_pc_up}")
  set(TAMRIX_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  set(TAMRIX_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
# A static library brings its one dependency along; so does its header,
# which must not ask for dllimport on Windows. The layout's header includes
# the renderer's (for the records), which is installed beside it; the layout
# needs nothing of the renderer to link.
set(TAMRIX_PC_LIBS_EXTRA "")
if(TAMRIX_LIBRARY_TYPE STREQUAL "STATIC" AND NOT WIN32)
  set(TAMRIX_PC_LIBS_EXTRA " -lm")
endif()
foreach(library renderer layout)
  set(TAMRIX_PC_NAME tamrix_${library})
  set(TAMRIX_PC_CFLAGS_EXTRA "")
  if(TAMRIX_LIBRARY_TYPE STREQUAL "STATIC")
    string(TOUPPER "${TAMRIX_PC_NAME}_STATIC" macro)
    set(TAMRIX_PC_CFLAGS_EXTRA " -D${macro}")
  endif()
  if(library STREQUAL "layout")
    set(TAMRIX_PC_DESCRIPTION "Lays a tree out as a nested cushion treemap in tamrix_renderer's records")
  else()
    set(TAMRIX_PC_DESCRIPTION "${PROJECT_DESCRIPTION}")
  endif()
  configure_file(${CMAKE_CURRENT_LIST_DIR}/tamrix.pc.in
    ${PROJECT_BINARY_DIR}/${TAMRIX_PC_NAME}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${TAMRIX_PC_NAME}.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()

# ---------------------------------------------------------------- cpack
# cpack -G DEB / -G TGZ in the build tree. Binaries go in stripped.
set(CPACK_PACKAGE_NAME tamrix-renderer)
set(CPACK_PACKAGE_VENDOR "tamrix_renderer developers")
set(CPACK_PACKAGE_CONTACT "tamrix_renderer developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_PACKAGE_FILE_NAME
  "${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
# The summary above is the first line; this is the rest.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "A C library that shades tiles as lit cushions and frames outlines in a
32-bit pixel buffer, and its companion tamrix_layout, which lays a tree out
as a nested squarified treemap in the records it draws. With the headers,
the CMake package, the pkg-config files and tamrix-treemap.")
find_program(TAMRIX_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(TAMRIX_DPKG_SHLIBDEPS)
  # Depends: worked out from what the binaries link (libc6, and libpng for
  # the tool).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  message(STATUS "dpkg-shlibdeps not found (Debian: dpkg-dev): the .deb declares no dependencies")
endif()
if(TAMRIX_LIBRARY_TYPE STREQUAL "SHARED")
  # A shlibs file and the ldconfig trigger, as Debian's own libraries have.
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
endif()
include(CPack)
