# What the two Windows cross builds share, with Debian's mingw-w64; the
# toolchain files of the presets set RIFFMETA_MINGW_TRIPLE and include this.
# The posix flavour, for std::mutex in the stand-in nuvex.dll and in
# GoogleTest. Everything links statically (libgcc, libstdc++, winpthread), so
# the DLLs import only the system's libraries and each other.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${RIFFMETA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${RIFFMETA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${RIFFMETA_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${RIFFMETA_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

# ctest runs the Windows programs under Wine; /usr/bin/wine starts the 32-
# or the 64-bit loader as the program asks.
find_program(RIFFMETA_WINE NAMES wine)
if(RIFFMETA_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${RIFFMETA_WINE})
endif()
