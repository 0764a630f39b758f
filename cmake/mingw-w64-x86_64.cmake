# Cross-compiles for Windows x86-64 with Debian's MinGW-w64 toolchain (the POSIX thread model,
# whose libstdc++ has std::thread and friends). Tests run under Wine when it is installed.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(OSTREVO_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${OSTREVO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${OSTREVO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${OSTREVO_MINGW_TRIPLE}-windres)

# Libraries and headers (zlib from libz-mingw-w64-dev) come from the target's root only;
# programs run on this machine come from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${OSTREVO_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Debian puts the 64-bit loader outside PATH; prefer it, then the wine wrapper.
find_program(OSTREVO_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(OSTREVO_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${OSTREVO_WINE})
endif()
