# debian-cross.cmake: the part shared by the ARM toolchain files. Debian's cross compiler
# for GRITTLE_TRIPLET, the libraries from Debian's multiarch packages of that architecture
# (in /usr/lib/<triplet>), and qemu-user to run what is built, tests included.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_CXX_COMPILER ${GRITTLE_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${GRITTLE_TRIPLET})

# Headers live in /usr/include for every architecture, libraries in /usr/lib/<triplet>:
# search the host's own tree, but only for the libraries and headers, never for programs.
set(CMAKE_FIND_ROOT_PATH /usr)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads the target's .pc files only, never the host's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${GRITTLE_TRIPLET}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# ctest runs every test program through the emulator, and gtest_discover_tests lists
# them through it, so nothing needs binfmt_misc. The dynamic loader and the libraries
# are where the multiarch packages put them, so qemu needs no prefix.
set(CMAKE_CROSSCOMPILING_EMULATOR ${GRITTLE_QEMU})
