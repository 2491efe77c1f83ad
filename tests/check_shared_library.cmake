# SPDX-License-Identifier: MIT
# Checks a built shared library (Windows DLL or ELF .so) with objdump:
#  - it exports exactly the functions listed under "global:" in EXPORTS
#    (the version script, the one list of exported names);
#  - it needs no runtime library beyond the C runtime and libm (no
#    libstdc++, libgcc_s or winpthread DLL);
#  - no fused multiply-add instruction appears anywhere in its code;
#  - a DLL has no TLS callbacks (no C runtime start-up code of its own) and
#    imports only functions that the library's objects call (OBJECTS, a
#    |-separated list, read with NM).
# Usage: cmake -DLIBRARY=... -DEXPORTS=... -DOBJDUMP=... [-DOBJECTS=... -DNM=...]
#              -P check_shared_library.cmake

cmake_policy(VERSION 3.25)

foreach(var LIBRARY EXPORTS OBJDUMP)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

file(READ ${EXPORTS} map)
string(REGEX MATCH "global:([^}]*)local:" _ "${map}")
string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*" wanted "${CMAKE_MATCH_1}")
list(SORT wanted)
if(NOT wanted)
  message(FATAL_ERROR "no exported names found in ${EXPORTS}")
endif()

execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY} OUTPUT_VARIABLE headers RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${LIBRARY} failed")
endif()

# objdump output as a CMake list of lines; brackets (which would stop list
# splitting) become angle brackets.
function(to_lines text out)
  string(REPLACE "[" "<" text "${text}")
  string(REPLACE "]" ">" text "${text}")
  string(REPLACE ";" "," text "${text}")
  string(REPLACE "\n" ";" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(errors "")
to_lines("${headers}" lines)
set(exported "")
set(needed "")
if(headers MATCHES "pei-x86-64|PE32\\+")
  # PE: the names follow "<Ordinal/Name Pointer> Table" as "<   n> name";
  # dependencies are the "DLL Name:" lines of the import tables.
  set(in_names FALSE)
  foreach(line IN LISTS lines)
    if(line MATCHES "Ordinal/Name Pointer> Table")
      set(in_names TRUE)
    elseif(in_names AND line MATCHES "^[ \t]*< *[0-9]+> ([A-Za-z0-9_@]+)")
      list(APPEND exported ${CMAKE_MATCH_1})
    elseif(in_names AND line MATCHES "^[ \t]*$")
      set(in_names FALSE)
    endif()
    if(line MATCHES "DLL Name: (.+)$")
      string(STRIP "${CMAKE_MATCH_1}" dll)
      list(APPEND needed ${dll})
    endif()
  endforeach()
  set(allowed "^(KERNEL32\\.dll|msvcrt\\.dll|ucrtbase\\.dll|api-ms-win-crt-[a-z0-9-]+\\.dll)$")

  # The TLS directory is where a C runtime's start-up code registers the
  # callbacks that run on every thread of the host.
  foreach(line IN LISTS lines)
    if(line MATCHES "Entry 9 ([0-9a-fA-F]+) ([0-9a-fA-F]+) Thread Storage Directory"
        AND NOT CMAKE_MATCH_1 MATCHES "^0+$")
      string(APPEND errors "has a TLS directory (start-up code with TLS callbacks)\n")
    endif()
  endforeach()
  # Imported functions: the "<hint> <name>" lines under each "DLL Name:".
  set(imported "")
  set(in_imports FALSE)
  foreach(line IN LISTS lines)
    if(line MATCHES "DLL Name: ")
      set(in_imports TRUE)
    elseif(in_imports AND line MATCHES "^[ \t]+[0-9a-f]+[ \t]+[0-9]+[ \t]+([A-Za-z0-9_@]+)")
      list(APPEND imported ${CMAKE_MATCH_1})
    elseif(in_imports AND NOT line MATCHES "vma:")
      set(in_imports FALSE)
    endif()
  endforeach()
  if(DEFINED OBJECTS AND DEFINED NM)
    string(REPLACE "|" ";" objects "${OBJECTS}")
    set(called "")
    foreach(obj IN LISTS objects)
      execute_process(COMMAND ${NM} -u ${obj} OUTPUT_VARIABLE undefined RESULT_VARIABLE rc)
      if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${NM} -u ${obj} failed")
      endif()
      string(REGEX MATCHALL "U [A-Za-z0-9_@]+" names "${undefined}")
      foreach(name IN LISTS names)
        string(REGEX REPLACE "^U (__imp_)?" "" name "${name}")
        list(APPEND called ${name})
      endforeach()
    endforeach()
    # Unoptimised builds call sqrt instead of inlining it; MinGW's static
    # libm reports a domain error through these two.
    list(APPEND called _errno __setusermatherr)
    foreach(fn IN LISTS imported)
      if(NOT fn IN_LIST called)
        string(APPEND errors "imports ${fn}, which the library's code does not call\n")
      endif()
    endforeach()
  endif()
else()
  # ELF: defined global dynamic symbols, and the NEEDED entries.
  execute_process(COMMAND ${OBJDUMP} -T ${LIBRARY} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -T ${LIBRARY} failed")
  endif()
  to_lines("${symbols}" symbol_lines)
  foreach(line IN LISTS symbol_lines)
    # (Each MATCHES resets CMAKE_MATCH_n, so test *UND* first.)
    if(NOT line MATCHES "\\*UND\\*" AND line MATCHES "^[0-9a-f]+ g .* ([A-Za-z0-9_.]+)$")
      list(APPEND exported ${CMAKE_MATCH_1})
    endif()
  endforeach()
  foreach(line IN LISTS lines)
    if(line MATCHES "NEEDED +([^ ]+)$")
      list(APPEND needed ${CMAKE_MATCH_1})
    endif()
  endforeach()
  set(allowed "^(libc\\.so\\.6|libm\\.so\\.6)$")
endif()

list(SORT exported)
if(NOT exported STREQUAL wanted)
  string(APPEND errors "exports are [${exported}], expected [${wanted}]\n")
endif()
foreach(dep IN LISTS needed)
  if(NOT dep MATCHES "${allowed}")
    string(APPEND errors "depends on ${dep}\n")
  endif()
endforeach()

execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${LIBRARY}
  OUTPUT_VARIABLE code RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -d ${LIBRARY} failed")
endif()
# x86 vfmadd132sd and friends; aarch64 fmadd/fmsub/fnmadd/fnmsub and the
# vector fmla/fmls.
string(REGEX MATCHALL "[ \t](vfn?m(add|sub)[a-z0-9]*|fn?m(add|sub)|fml[as])[ \t]" fused "${code}")
if(fused)
  list(REMOVE_DUPLICATES fused)
  string(APPEND errors "fused multiply-add instructions:${fused}\n")
endif()

if(errors)
  message(FATAL_ERROR "${LIBRARY}:\n${errors}")
endif()
list(JOIN exported ", " shown)
list(JOIN needed ", " deps)
if(NOT deps)
  set(deps "no other library")
endif()
if(imported)
  list(JOIN imported ", " functions)
  string(APPEND deps " (${functions})")
endif()
message(STATUS "${LIBRARY}: exports ${shown}; needs ${deps}; no fused multiply-add")
