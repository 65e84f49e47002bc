# Cross build for 64-bit Windows with Debian's mingw-w64 (the posix thread model, so that
# std::thread and std::mutex work), every program linked statically: torvu-cli.exe runs
# without any DLL beside it. Programs built for tests run under Wine when it is installed.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TORVU_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TORVU_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TORVU_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TORVU_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TORVU_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C and C++ run-time, winpthread included, go into the program.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Debian's wine64 puts its loader outside PATH.
find_program(TORVU_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(NOT TORVU_WINE)
  find_program(TORVU_WINE NAMES wine64 wine)
endif()
if(TORVU_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TORVU_WINE})
endif()
