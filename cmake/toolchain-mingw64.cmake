# Cross build for 64-bit Windows with Debian's mingw-w64 (package
# g++-mingw-w64-x86-64-posix): cmake --preset windows.
# The posix flavour, for std::mutex in the stand-in nuvex.dll. Everything
# links statically (libgcc, libstdc++, winpthread), so the DLLs import only
# the system's libraries and each other.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(RIFFMETA_MINGW_TRIPLE x86_64-w64-mingw32)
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

# ctest runs the Windows programs under Wine.
find_program(RIFFMETA_WINE NAMES wine64 wine)
if(RIFFMETA_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${RIFFMETA_WINE})
endif()
