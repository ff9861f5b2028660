# What the Linux cross builds share, with Debian's cross toolchains; the
# toolchain files of the presets set RIFFMETA_CROSS_TRIPLE and
# RIFFMETA_QEMU and include this.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${RIFFMETA_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${RIFFMETA_CROSS_TRIPLE}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${RIFFMETA_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest runs the programs under qemu-user, called directly with the target's
# libraries: the kernel may have no binfmt entry that would start it.
find_program(RIFFMETA_QEMU_PROGRAM NAMES ${RIFFMETA_QEMU})
if(RIFFMETA_QEMU_PROGRAM)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${RIFFMETA_QEMU_PROGRAM} -L /usr/${RIFFMETA_CROSS_TRIPLE})
endif()
