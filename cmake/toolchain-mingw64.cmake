# Cross build for 64-bit Windows with Debian's mingw-w64 (package
# g++-mingw-w64-x86-64-posix): cmake --preset windows.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(RIFFMETA_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/cross-mingw.cmake)
