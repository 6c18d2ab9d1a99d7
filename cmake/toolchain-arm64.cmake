# toolchain-arm64.cmake: 64-bit ARM (aarch64), run under qemu-aarch64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(GRITTLE_TRIPLET aarch64-linux-gnu)
set(GRITTLE_QEMU /usr/bin/qemu-aarch64)
# How many times longer the desktop test's waits and deadlines are under the emulator.
set(GRITTLE_EMULATION_TIME_SCALE 6)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
