# Builds for 64-bit ARM (arm64, as 64-bit Raspberry Pi OS runs) with Debian's cross compiler
# on another machine: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/arm64.cmake. Needs the packages
# g++-aarch64-linux-gnu and, after `dpkg --add-architecture arm64`, libncurses-dev:arm64,
# libgtest-dev:arm64 and libstdc++6:arm64. The programs run under qemu-user as
# `qemu-aarch64-static -L / PROGRAM ...` (with -L /usr/aarch64-linux-gnu the cross loader takes
# the multiarch C library and threads fail to start); scripts/cross sets that emulator.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
# The Debian architecture of make package's tallydex_VERSION_arm64.deb.
set(TX_DEBIAN_ARCHITECTURE arm64)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
# Libraries are looked up in the arm64 multiarch folders only.
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /lib/x86_64-linux-gnu)
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig")
