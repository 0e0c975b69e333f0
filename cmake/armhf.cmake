# Builds for 32-bit ARM (armhf, as Raspberry Pi OS runs) with Debian's cross compiler on
# another machine: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/armhf.cmake. Needs the packages
# g++-arm-linux-gnueabihf and, after `dpkg --add-architecture armhf`, libncurses-dev:armhf
# and libstdc++6:armhf. The programs run under qemu-user as `qemu-arm -L / PROGRAM ...`
# (with -L /usr/arm-linux-gnueabihf the cross loader takes the multiarch C library and
# threads fail to start).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/arm-linux-gnueabihf/pkgconfig:/usr/share/pkgconfig")
