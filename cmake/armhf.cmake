# Builds for 32-bit ARM (armhf, as Raspberry Pi OS runs) with Debian's cross compiler on
# another machine: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/armhf.cmake. Needs the packages
# g++-arm-linux-gnueabihf and, after `dpkg --add-architecture armhf`, libncurses-dev:armhf,
# libgtest-dev:armhf and libstdc++6:armhf. The programs run under qemu-user as
# `qemu-arm-static -L / PROGRAM ...` (with -L /usr/arm-linux-gnueabihf the cross loader takes
# the multiarch C library and threads fail to start); scripts/cross sets that emulator.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
# No note on every call that passes a span by value: its passing changed in GCC 7.1, which
# matters only when linking code built by an older compiler, and nothing here is.
set(CMAKE_CXX_FLAGS_INIT "-Wno-psabi")
# The Debian architecture of make package's tallydex_VERSION_armhf.deb.
set(TX_DEBIAN_ARCHITECTURE armhf)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
# Libraries are looked up in the armhf multiarch folders only.
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /lib/x86_64-linux-gnu)
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/arm-linux-gnueabihf/pkgconfig:/usr/share/pkgconfig")
