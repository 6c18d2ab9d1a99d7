# toolchain-arm64.cmake: 64-bit ARM (aarch64), run under qemu-aarch64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(GRITTLE_TRIPLET aarch64-linux-gnu)
set(GRITTLE_QEMU /usr/bin/qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
