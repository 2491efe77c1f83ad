# Install rules: the shared library with its SONAME links, the public header,
# a CMake package (find_package(tamrix_renderer CONFIG) -> tamrix::renderer)
# and a pkg-config file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set_target_properties(tamrix_renderer PROPERTIES EXPORT_NAME renderer)
install(TARGETS tamrix_renderer EXPORT tamrix_rendererTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/tamrix_renderer.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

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
configure_file(${CMAKE_CURRENT_LIST_DIR}/tamrix_renderer.pc.in
  ${PROJECT_BINARY_DIR}/tamrix_renderer.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tamrix_renderer.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
