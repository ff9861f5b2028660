# Cross build for big-endian 64-bit IBM Z Linux (package g++-s390x-linux-gnu),
# run under qemu-user (qemu-user-static): cmake --preset linux-s390x.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(RIFFMETA_CROSS_TRIPLE s390x-linux-gnu)
set(RIFFMETA_QEMU qemu-s390x-static)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake)
