# SPDX-License-Identifier: MIT
# Cross-compiles for Windows x64 with MinGW-w64 (Debian
# g++-mingw-w64-x86-64-posix); ctest runs the test programs under Wine
# (Debian wine64).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(TAMRIX_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TAMRIX_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TAMRIX_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${TAMRIX_MINGW}-windres)
set(CMAKE_OBJDUMP ${TAMRIX_MINGW}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${TAMRIX_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs carry their C++ runtime inside, so Wine needs no MinGW DLLs;
# the library gets the same treatment in CMakeLists.txt.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# DLL and programs side by side, where Windows looks for a program's DLLs.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

# A private, quiet Wine prefix inside the build tree.
find_program(TAMRIX_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(TAMRIX_WINE)
  set(TAMRIX_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
  set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${TAMRIX_WINEPREFIX} WINEDEBUG=-all ${TAMRIX_WINE})
  # Set the prefix up now: the first Wine start takes seconds, longer than
  # ctest allows a test program to list its tests. And turn off Wine's crash
  # debugger, which would otherwise end a crashed program with exit code 0:
  # a write into a guard page must fail its test.
  get_property(tamrix_in_try_compile GLOBAL PROPERTY IN_TRY_COMPILE)
  set(tamrix_prefix_ready ${TAMRIX_WINEPREFIX}/tamrix-prefix-ready)
  if(NOT tamrix_in_try_compile AND NOT EXISTS ${tamrix_prefix_ready})
    message(STATUS "Setting up the Wine prefix ${TAMRIX_WINEPREFIX}")
    # Output to /dev/null, not to a pipe: Wine's services outlive the
    # command and would hold a pipe open, and execute_process would wait.
    set(tamrix_quiet sh -c "\"$@\" >/dev/null 2>&1" sh ${CMAKE_CROSSCOMPILING_EMULATOR})
    execute_process(COMMAND ${tamrix_quiet} wineboot -i)
    execute_process(COMMAND ${tamrix_quiet} reg add
        "HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug"
        /v Debugger /d "" /f
      RESULT_VARIABLE tamrix_reg_result)
    if(tamrix_reg_result EQUAL 0)
      file(TOUCH ${tamrix_prefix_ready})
    else()
      message(WARNING "Could not turn off Wine's crash debugger: crashes may pass as success")
    endif()
  endif()
endif()
