# Entry points for a sysop and for CI. Everything is built with CMake below build/.
#   make build   the program and tools (build/tallydex, build/mkfilebase, build/fbdump)
#   make test    build with AddressSanitizer + UndefinedBehaviorSanitizer and run every test;
#                before that, compile everything with clang's thread-safety analysis (no run);
#                on an x86-64 host also build for 32-bit x86 (build/i386) and run every test there
#   make demo    build, create the demo board under build/demo and run tallydex on it (on a
#                terminal also a large generated board, to watch the progress screen)
#   make install install the programs, man pages and documentation under PREFIX
#                (default /usr/local), below DESTDIR when that is set
#   make uninstall  remove what make install put there (the same PREFIX and DESTDIR)
#   make package build the Debian package build/tallydex_VERSION_ARCH.deb
#   make fuzz    build the fuzz targets with clang and run each briefly (FUZZ_SECONDS each)
#   make bench   build and run the benchmarks
#   make cross   build for arm64 and armhf (Raspberry Pi) with Debian's cross compilers, run
#                every test under qemu-user and compare the listings with the native build
#                (scripts/cross; long, not part of make test)
# Each target first installs the Debian packages it needs (scripts/bootstrap GROUP): building
# and the demo only the compiler, build tools and libraries; test, fuzz and package more.
# The developers' builds (make test, make fuzz) treat warnings as errors (TX_WERROR); the
# others do not, so a newer compiler's new warning does not stop a sysop's build.

BUILD       ?= build
TEST_BUILD  ?= build/asan
TSA_BUILD   ?= build/thread-safety
I386_BUILD  ?= build/i386
FUZZ_BUILD  ?= build/fuzz
CROSS_BUILD ?= build/cross
FUZZ_SECONDS ?= 20
JOBS        ?= $(shell nproc 2>/dev/null || echo 2)
GENERATOR   := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")
PREFIX      ?= /usr/local

.PHONY: all build test demo fuzz bench bootstrap clean install uninstall package cross

all: build

# Every package any target needs (a developer's machine).
bootstrap:
	@scripts/bootstrap build test fuzz package bench

# The optimised build in $(BUILD): make build, make package.
define build_release
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTX_TESTS=OFF
	cmake --build $(BUILD) -j $(JOBS)
endef

build:
	@scripts/bootstrap build
	$(build_release)

test:
	@scripts/bootstrap test
	@test -f $(TSA_BUILD)/CMakeCache.txt || CXX=clang++ cmake -S . -B $(TSA_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DTX_THREAD_SAFETY=ON -DTX_BENCH=OFF -DTX_WERROR=ON
	cmake --build $(TSA_BUILD) -j $(JOBS)
	@test -f $(TEST_BUILD)/CMakeCache.txt || cmake -S . -B $(TEST_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DTX_SANITIZE=ON -DTX_BENCH=OFF -DTX_WERROR=ON
	cmake --build $(TEST_BUILD) -j $(JOBS)
	cd $(TEST_BUILD) && ctest --output-on-failure -j $(JOBS)
	@if [ "$$(dpkg --print-architecture 2>/dev/null)" = amd64 ]; then \
	  set -e; \
	  test -f $(I386_BUILD)/CMakeCache.txt || cmake -S . -B $(I386_BUILD) $(GENERATOR) -DCMAKE_TOOLCHAIN_FILE=cmake/i386.cmake -DCMAKE_BUILD_TYPE=Debug -DTX_BENCH=OFF -DTX_WERROR=ON; \
	  cmake --build $(I386_BUILD) -j $(JOBS); \
	  cd $(I386_BUILD) && ctest --output-on-failure -j $(JOBS); \
	fi

demo: build
	@scripts/demo $(BUILD)

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

uninstall:
	DESTDIR="$(DESTDIR)" cmake -DTX_UNINSTALL_MODE=remove -DTX_BUILD="$(BUILD)" -DTX_PREFIX="$(PREFIX)" -P cmake/uninstall.cmake

package:
	@scripts/bootstrap package
	$(build_release)
	cd $(BUILD) && cpack -G DEB
	@ls $(BUILD)/tallydex_*.deb

fuzz:
	@scripts/bootstrap fuzz
	@test -f $(FUZZ_BUILD)/CMakeCache.txt || CXX=clang++ cmake -S . -B $(FUZZ_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTX_FUZZ=ON -DTX_TESTS=OFF -DTX_BENCH=OFF -DTX_WERROR=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	@scripts/run-fuzz $(FUZZ_BUILD) $(FUZZ_SECONDS)

bench: build
	@scripts/bootstrap bench
	@scripts/bench $(BUILD)

cross: build
	@scripts/bootstrap test cross
	@CROSS_DIR=$(CROSS_BUILD) JOBS=$(JOBS) scripts/cross $(BUILD)

clean:
	rm -rf $(BUILD)
