# Builds for 32-bit x86 with the multilib compiler of an x86-64 host (g++-multilib and the
# i386 libraries scripts/bootstrap installs): cmake -DCMAKE_TOOLCHAIN_FILE=cmake/i386.cmake.
# The program and its tests then meet 32-bit sizes (long, size_t, pointers) on this host.
set(CMAKE_C_FLAGS_INIT "-m32")
set(CMAKE_CXX_FLAGS_INIT "-m32")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-m32")
# Libraries are looked up in the i386 multiarch folders only.
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
# The Debian architecture of make package's tallydex_VERSION_i386.deb.
set(TX_DEBIAN_ARCHITECTURE i386)
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /lib/x86_64-linux-gnu)
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig")
