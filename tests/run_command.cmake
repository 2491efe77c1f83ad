# SPDX-License-Identifier: MIT
# For the tests' -P scripts: run(COMMAND ARGS...) runs a command (in RUN_DIR
# when that is set), stops the script with the command's output when it
# fails, and leaves that output in last_output.
function(run)
  if(DEFINED RUN_DIR)
    set(dir WORKING_DIRECTORY ${RUN_DIR})
  endif()
  execute_process(COMMAND ${ARGN} ${dir} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    list(JOIN ARGN " " cmd)
    message(FATAL_ERROR "failed (${rc}): ${cmd}\n${out}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()
