# SPDX-License-Identifier: MIT
# Run by ctest: install a build to a scratch prefix, then build and run
# consumer.c against it through find_package and through pkg-config, with
# the C compiler alone.
#
# TYPE=SHARED installs the build tree BUILD_DIR. TYPE=STATIC first configures
# and builds SOURCE_DIR with BUILD_SHARED_LIBS=OFF, and checks that the
# archive defines no global names but the exported functions and those of
# the library's own namespace.
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/../run_command.cmake)

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
string(REGEX MATCH "^[0-9]+" major "${VERSION}")

if(TYPE STREQUAL "STATIC")
  set(BUILD_DIR ${WORK_DIR}/build)
  run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BUILD_DIR} -G ${GENERATOR}
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
      -DBUILD_SHARED_LIBS=OFF -DTAMRIX_BUILD_TESTS=OFF -DTAMRIX_BUILD_BENCH=OFF
      -DTAMRIX_BUILD_TOOLS=OFF -DTAMRIX_WERROR=ON)
  run(${CMAKE_COMMAND} --build ${BUILD_DIR})
endif()
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

foreach(library tamrix_renderer tamrix_layout)
  set(lib ${prefix}/${LIBDIR}/lib${library})
  set(expected ${prefix}/include/${library}.h ${prefix}/${LIBDIR}/pkgconfig/${library}.pc
    ${prefix}/${LIBDIR}/cmake/tamrix_renderer/tamrix_rendererConfigVersion.cmake
    ${prefix}/share/doc/tamrix_renderer/LICENSE)
  if(TYPE STREQUAL "STATIC")
    list(APPEND expected ${lib}.a)
  else()
    list(APPEND expected ${lib}.so.${VERSION} ${lib}.so.${major} ${lib}.so)
  endif()
  foreach(f ${expected})
    if(NOT EXISTS ${f})
      message(FATAL_ERROR "not installed: ${f}")
    endif()
  endforeach()

  if(TYPE STREQUAL "STATIC")
    if(EXISTS ${lib}.so)
      message(FATAL_ERROR "a static build installed ${lib}.so")
    endif()
    # Global names: the exported functions (the version script's list) and
    # names in namespace tamrix, which cannot clash with a host's.
    file(READ ${MAPS}/${library}.map map)
    string(REGEX MATCH "global:([^}]*)local:" _ "${map}")
    string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*" public "${CMAKE_MATCH_1}")
    run(${NM} -g --defined-only ${lib}.a)
    string(REGEX MATCHALL "[0-9a-f]+ [A-Za-z] [^\n]+" symbols "${last_output}")
    set(stray "")
    foreach(line IN LISTS symbols)
      string(REGEX REPLACE "^[0-9a-f]+ [A-Za-z] " "" name "${line}")
      if(NOT name IN_LIST public AND NOT name MATCHES "^_ZNK?6tamrix")
        string(APPEND stray " ${name}")
      endif()
    endforeach()
    if(stray)
      message(FATAL_ERROR "lib${library}.a defines global names outside the library's:${stray}")
    endif()
  else()
    # The library under its full version, with the SONAME and development links.
    foreach(link ${lib}.so.${major} ${lib}.so)
      if(NOT IS_SYMLINK ${link})
        message(FATAL_ERROR "${link} should be a symbolic link")
      endif()
    endforeach()
    file(READ_SYMLINK ${lib}.so.${major} target)
    if(NOT target STREQUAL "lib${library}.so.${VERSION}")
      message(FATAL_ERROR "${lib}.so.${major} points at ${target}")
    endif()
  endif()
endforeach()

# A consumer needs nothing of the C++ runtime, whichever way it linked.
function(check_consumer exe)
  run(${exe} ${VERSION})
  message(STATUS "${exe}: ${last_output}")
  run(${READELF} -d ${exe})
  if(last_output MATCHES "libstdc\\+\\+|libgcc_s")
    message(FATAL_ERROR "${exe} needs the C++ runtime:\n${last_output}")
  endif()
endfunction()

# 1. CMake package, in a project that enables C only.
run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/cmake-build -G ${GENERATOR}
    -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_PREFIX_PATH=${prefix})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/cmake-build)
check_consumer(${WORK_DIR}/cmake-build/consumer)

# 2. pkg-config, with a plain C compiler command line.
find_program(PKG_CONFIG pkg-config REQUIRED)
set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)
foreach(library tamrix_renderer tamrix_layout)
  run(${PKG_CONFIG} --modversion ${library})
  string(STRIP "${last_output}" pc_version)
  if(NOT pc_version STREQUAL VERSION)
    message(FATAL_ERROR "pkg-config reports ${library} ${pc_version}, expected ${VERSION}")
  endif()
endforeach()
run(${PKG_CONFIG} --cflags --libs tamrix_renderer tamrix_layout)
separate_arguments(flags UNIX_COMMAND "${last_output}")
run(${PKG_CONFIG} --variable=libdir tamrix_renderer)
string(STRIP "${last_output}" pc_libdir)
run(${C_COMPILER} ${CONSUMER_DIR}/consumer.c ${flags} -Wl,-rpath,${pc_libdir}
    -o ${WORK_DIR}/consumer-pc)
check_consumer(${WORK_DIR}/consumer-pc)

# The installed tool finds the installed library by its relative run path.
if(EXISTS ${prefix}/bin/tamrix-treemap)
  run(${prefix}/bin/tamrix-treemap --version)
  if(NOT last_output MATCHES "renderer library ${VERSION}")
    message(FATAL_ERROR "installed tamrix-treemap says: ${last_output}")
  endif()
endif()
