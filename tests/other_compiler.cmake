# SPDX-License-Identifier: MIT
# Builds the libraries alone with a second compiler and runs the library
# checks on it. Prints "SKIPPED:" (which the test reads as a skip) when that
# compiler is not installed.
find_program(cc ${C_COMPILER})
find_program(cxx ${CXX_COMPILER})
if(NOT cc OR NOT cxx)
  message("SKIPPED: ${CXX_COMPILER} not found")
  return()
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BINARY_DIR} -G Ninja
          -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=${cc} -DCMAKE_CXX_COMPILER=${cxx}
          -DTAMRIX_BUILD_TESTS=OFF -DTAMRIX_BUILD_BENCH=OFF -DTAMRIX_BUILD_TOOLS=OFF
          -DTAMRIX_WERROR=ON
  COMMAND_ERROR_IS_FATAL ANY)
# Both libraries, each checked against its own version script in MAPS.
foreach(library tamrix_renderer tamrix_layout)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY_DIR} --target ${library}
                  COMMAND_ERROR_IS_FATAL ANY)
  file(GLOB lib ${BINARY_DIR}/lib${library}.so.*.*.*)
  execute_process(COMMAND ${CMAKE_COMMAND} -DLIBRARY=${lib} -DEXPORTS=${MAPS}/${library}.map
                          -DOBJDUMP=${OBJDUMP} -P ${CONTENTS_CHECK}
                  COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND sh ${NO_CTORS} ${lib} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
