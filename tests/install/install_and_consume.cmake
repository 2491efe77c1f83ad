# Run by ctest: install the build tree to a scratch prefix, then build and run
# consumer.c against it through find_package and through pkg-config.
cmake_minimum_required(VERSION 3.25)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    list(JOIN ARGN " " cmd)
    message(FATAL_ERROR "failed (${rc}): ${cmd}\n${out}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

# The library under its full version, with the SONAME and development links.
string(REGEX MATCH "^[0-9]+" major "${VERSION}")
set(lib ${prefix}/${LIBDIR}/libtamrix_renderer.so)
foreach(f ${lib}.${VERSION} ${lib}.${major} ${lib} ${prefix}/include/tamrix_renderer.h
    ${prefix}/${LIBDIR}/pkgconfig/tamrix_renderer.pc
    ${prefix}/${LIBDIR}/cmake/tamrix_renderer/tamrix_rendererConfigVersion.cmake)
  if(NOT EXISTS ${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
foreach(link ${lib}.${major} ${lib})
  if(NOT IS_SYMLINK ${link})
    message(FATAL_ERROR "${link} should be a symbolic link")
  endif()
endforeach()
file(READ_SYMLINK ${lib}.${major} target)
if(NOT target STREQUAL "libtamrix_renderer.so.${VERSION}")
  message(FATAL_ERROR "${lib}.${major} points at ${target}")
endif()

# 1. CMake package.
run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/cmake-build -G ${GENERATOR}
    -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_PREFIX_PATH=${prefix})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/cmake-build)
run(${WORK_DIR}/cmake-build/consumer ${VERSION})
message(STATUS "CMake package: ${last_output}")

# 2. pkg-config, with a plain compiler command line.
find_program(PKG_CONFIG pkg-config REQUIRED)
set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)
run(${PKG_CONFIG} --modversion tamrix_renderer)
string(STRIP "${last_output}" pc_version)
if(NOT pc_version STREQUAL VERSION)
  message(FATAL_ERROR "pkg-config reports version ${pc_version}, expected ${VERSION}")
endif()
run(${PKG_CONFIG} --cflags --libs tamrix_renderer)
separate_arguments(flags UNIX_COMMAND "${last_output}")
run(${PKG_CONFIG} --variable=libdir tamrix_renderer)
string(STRIP "${last_output}" pc_libdir)
run(${C_COMPILER} ${CONSUMER_DIR}/consumer.c ${flags} -Wl,-rpath,${pc_libdir}
    -o ${WORK_DIR}/consumer-pc)
run(${WORK_DIR}/consumer-pc ${VERSION})
message(STATUS "pkg-config: ${last_output}")

# The installed tool finds the installed library by its relative run path.
if(EXISTS ${prefix}/bin/tamrix-treemap)
  run(${prefix}/bin/tamrix-treemap --version)
  if(NOT last_output MATCHES "renderer library ${VERSION}")
    message(FATAL_ERROR "installed tamrix-treemap says: ${last_output}")
  endif()
endif()
