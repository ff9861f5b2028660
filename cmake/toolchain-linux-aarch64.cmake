# Cross build for 64-bit ARM Linux (package g++-aarch64-linux-gnu), run
# under qemu-user (qemu-user-static): cmake --preset linux-aarch64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(RIFFMETA_CROSS_TRIPLE aarch64-linux-gnu)
set(RIFFMETA_QEMU qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake)
