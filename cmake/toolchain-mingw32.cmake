# Cross build for 32-bit Windows with Debian's mingw-w64 (package
# g++-mingw-w64-i686-posix): cmake --preset windows-x86.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(RIFFMETA_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/cross-mingw.cmake)
