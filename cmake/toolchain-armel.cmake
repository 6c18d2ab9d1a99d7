# toolchain-armel.cmake: 32-bit ARMv5TE with soft float (the nearest Debian target to the
# original handheld's ARM9), run under qemu-arm. Debian's armel libraries cannot be
# installed beside the host's, so they come from a folder of unpacked packages that
# scripts/install-deps-armel makes: build-armel-sysroot beside this folder.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv5tel)
set(CMAKE_CXX_COMPILER arm-linux-gnueabi-g++)
set(CMAKE_CXX_FLAGS_INIT "-march=armv5te -mfloat-abi=soft")
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabi)
get_filename_component(GRITTLE_ARMEL_SYSROOT ${CMAKE_CURRENT_LIST_DIR}/../build-armel-sysroot ABSOLUTE)

# The compiler brings its own C library; SDL, GoogleTest and Google Benchmark are found
# in the folder only, never among the host's. A header searched for by itself is
# looked for there first, then on the host: valgrind has no armel build, and the scene
# driver's callgrind.h, macros only, is the host's.
set(CMAKE_FIND_ROOT_PATH ${GRITTLE_ARMEL_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} ${GRITTLE_ARMEL_SYSROOT}/usr/lib/arm-linux-gnueabi/pkgconfig:${GRITTLE_ARMEL_SYSROOT}/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${GRITTLE_ARMEL_SYSROOT})

# qemu loads the dynamic loader and the libraries from the folder (-L for what ctest
# runs, QEMU_LD_PREFIX in the tests' environment for the programs they start).
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-arm -L ${GRITTLE_ARMEL_SYSROOT})
set(GRITTLE_QEMU_LD_PREFIX ${GRITTLE_ARMEL_SYSROOT})
set(GRITTLE_EMULATION_TIME_SCALE 8)
