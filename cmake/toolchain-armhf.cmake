# toolchain-armhf.cmake: 32-bit ARMv7 with hard float (today's Linux handhelds), run under qemu-arm.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(GRITTLE_TRIPLET arm-linux-gnueabihf)
set(GRITTLE_QEMU /usr/bin/qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
