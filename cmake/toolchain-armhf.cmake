# toolchain-armhf.cmake: 32-bit ARMv7 with hard float (today's Linux handhelds), run under qemu-arm.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(GRITTLE_TRIPLET arm-linux-gnueabihf)
set(GRITTLE_QEMU /usr/bin/qemu-arm)
# How many times longer the desktop test's waits and deadlines are under the emulator:
# qemu-arm runs the game slower than qemu-aarch64 does.
set(GRITTLE_EMULATION_TIME_SCALE 8)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
