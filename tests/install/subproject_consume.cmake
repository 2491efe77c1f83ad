# SPDX-License-Identifier: MIT
# Run by ctest: build subproject/ (a host embedding the library) once with
# add_subdirectory (shared library) and once with FetchContent (static), and
# run its consumer.
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/../run_command.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
foreach(how add_subdirectory FetchContent)
  set(build ${WORK_DIR}/${how})
  run(${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/subproject -B ${build} -G ${GENERATOR}
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=${C_COMPILER}
      -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DHOW=${how} -DTAMRIX_SOURCE=${SOURCE_DIR})
  run(${CMAKE_COMMAND} --build ${build})
  run(${build}/consumer ${VERSION})
  message(STATUS "${how}: ${last_output}")
endforeach()
