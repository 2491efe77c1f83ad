# SPDX-License-Identifier: MIT
# Cross-compiles for aarch64 Linux with GCC (Debian g++-aarch64-linux-gnu);
# ctest runs the test programs under qemu user emulation (Debian qemu-user).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(TAMRIX_TRIPLE aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${TAMRIX_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${TAMRIX_TRIPLE}-g++)
set(CMAKE_OBJDUMP ${TAMRIX_TRIPLE}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${TAMRIX_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(TAMRIX_QEMU qemu-aarch64 NO_CMAKE_FIND_ROOT_PATH)
if(TAMRIX_QEMU)
  # -L: where the target's dynamic loader and libraries live.
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TAMRIX_QEMU} -L /usr/${TAMRIX_TRIPLE})
endif()
