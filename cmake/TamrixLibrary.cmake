# SPDX-License-Identifier: MIT
# How each of the project's C libraries (the renderer and the layout) is
# built, so that both keep the same rules: one object library, linked into
# the shared (or static) library and, for the tests, into a static one; no
# C++ runtime; only the names of a version script exported; a SONAME of the
# major version.

# A copy of the object library `from` as `target`, from `sources` (paths
# relative to the project), with the same settings: for instrumented or
# otherwise altered builds of the same code.
function(tamrix_objects_like target from)
  list(TRANSFORM ARGN PREPEND ${PROJECT_SOURCE_DIR}/ OUTPUT_VARIABLE sources)
  add_library(${target} OBJECT ${sources})
  foreach(prop INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS POSITION_INDEPENDENT_CODE
      C_VISIBILITY_PRESET CXX_VISIBILITY_PRESET VISIBILITY_INLINES_HIDDEN)
    get_target_property(value ${from} ${prop})
    if(value)
      set_target_properties(${target} PROPERTIES ${prop} "${value}")
    endif()
  endforeach()
endfunction()

# tamrix_library(<target> EXPORT_NAME <name> MACRO <prefix> MAP <script>
#                SOURCES <file>...)
# Defines <target>_objects, <target> (alias tamrix::<name>) and, with the
# tests or the fuzz target, <target>_static. The public header marks its
# functions with <prefix>_BUILDING (dllexport) and <prefix>_STATIC.
function(tamrix_library target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "EXPORT_NAME;MACRO;MAP" "SOURCES")
  set(objects ${target}_objects)
  add_library(${objects} OBJECT ${arg_SOURCES})
  set_target_properties(${objects} PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(${objects} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>)
  target_compile_definitions(${objects} PUBLIC ${arg_MACRO}_BUILDING)
  tamrix_warnings(${objects} -Wshadow -Wconversion)
  target_compile_options(${objects} PRIVATE
    # No C++ runtime: nothing may need libstdc++ or unwinding support.
    -fno-exceptions -fno-rtti -fno-threadsafe-statics
    # sqrt of our operands never sets errno; let it be one instruction.
    -fno-math-errno)
  if(WASI)
    # WebAssembly: the objects become one module (bindings/js).
    return()
  endif()

  add_library(${target} ${TAMRIX_LIBRARY_TYPE} $<TARGET_OBJECTS:${objects}>)
  add_library(tamrix::${arg_EXPORT_NAME} ALIAS ${target})
  target_include_directories(${target} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
    $<INSTALL_INTERFACE:include>)
  set_target_properties(${target} PROPERTIES
    EXPORT_NAME ${arg_EXPORT_NAME}
    # Link (and let a static library's users link) with the C driver: no
    # libstdc++ on the command line at all.
    LINKER_LANGUAGE C)
  if(TAMRIX_LIBRARY_TYPE STREQUAL "STATIC")
    target_compile_definitions(${target} INTERFACE ${arg_MACRO}_STATIC)
    if(NOT WIN32)
      target_link_libraries(${target} INTERFACE m)
    endif()
  else()
    set_target_properties(${target} PROPERTIES
      VERSION ${PROJECT_VERSION}
      SOVERSION ${PROJECT_VERSION_MAJOR})
    if(WIN32)
      # tamrix_renderer.dll, not libtamrix_renderer.dll: the names hosts look for.
      set_target_properties(${target} PROPERTIES PREFIX "")
      # No C runtime start-up code of its own: a DLL built with MinGW's
      # default start-up files runs TLS callbacks on every thread of the host
      # (one of them resets the thread's x87 control word). The library needs
      # none of it, only the few C runtime functions it calls, imported from
      # msvcrt.
      target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src/dll_entry.c)
      tamrix_warnings(${target})
      # Whatever of libgcc the code needs goes inside the DLL, so that it
      # depends on no MinGW runtime DLL.
      target_link_options(${target} PRIVATE -nostartfiles -static-libgcc -static)
    else()
      target_link_options(${target} PRIVATE
        -Wl,--version-script=${arg_MAP} -Wl,--as-needed -Wl,--no-undefined)
      set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${arg_MAP})
      target_link_libraries(${target} PRIVATE m)
    endif()
  endif()

  # The objects once more as a static library for the tests, the fuzz
  # target and the benchmarks, with the internal headers reachable.
  if(NOT TAMRIX_BUILD_TESTS AND NOT TAMRIX_BUILD_FUZZ)
    return()
  endif()
  set(static_objects ${objects})
  if(TAMRIX_SANITIZE)
    # The same sources and settings, instrumented.
    set(static_objects ${objects}_sanitized)
    tamrix_objects_like(${static_objects} ${objects} ${arg_SOURCES})
    target_link_libraries(${static_objects} PRIVATE tamrix_sanitizers)
  endif()
  add_library(${target}_static STATIC $<TARGET_OBJECTS:${static_objects}>)
  target_include_directories(${target}_static PUBLIC
    ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/src)
  target_compile_definitions(${target}_static INTERFACE ${arg_MACRO}_STATIC)
  # Everything linking the static library is instrumented the same way.
  target_link_libraries(${target}_static PUBLIC tamrix_sanitizers)
  if(NOT WIN32)
    target_link_libraries(${target}_static PUBLIC m)
  endif()
endfunction()
