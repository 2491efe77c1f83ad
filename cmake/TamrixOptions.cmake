# SPDX-License-Identifier: MIT
# Helpers for the options at the top of CMakeLists.txt.

# option() that remembers whether the value came from the user (-D, a preset,
# a parent project or an earlier configure) or from the default.
macro(tamrix_option name doc default)
  if(DEFINED ${name})
    set(_tamrix_${name}_explicit TRUE)
  else()
    set(_tamrix_${name}_explicit FALSE)
  endif()
  set(_tamrix_${name}_doc "${doc}")
  option(${name} "${doc}" ${default})
endmacro()

# A part whose dependency is missing: an error when the part was asked for,
# otherwise the part is turned off with a warning naming the Debian package.
macro(tamrix_require name found what package)
  if(NOT ${found})
    if(_tamrix_${name}_explicit)
      message(FATAL_ERROR "${name} is ON, but ${what} was not found. Install it "
        "(Debian: ${package}) or configure with -D${name}=OFF.")
    endif()
    message(WARNING "${what} not found (Debian: ${package}): ${name} is turned off. "
      "Install it and configure again with -D${name}=ON.")
    set(${name} OFF CACHE BOOL "${_tamrix_${name}_doc}" FORCE)
  endif()
endmacro()

# The warnings every target of the project builds with; errors only when
# TAMRIX_WERROR is on, so that a plain build with a newer compiler still
# works.
function(tamrix_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra ${ARGN})
  if(TAMRIX_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
