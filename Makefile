# Grittle: `make run` builds and starts the game, `make test` builds and runs every test.
# Targets are named verb first (build-web, run-web, test-arm, ...).
# No directory lines from the makes beneath (CMake's included); warnings and errors still show.
MAKEFLAGS += --no-print-directory
BUILD_DIR := build
BENCH_DIR := build-bench
SANITIZE_DIR := build-sanitize
FUZZ_DIR := build-fuzz
FUZZ_SECONDS := 60
JOBS := $(shell nproc)
# CMake's progress lines go to standard output and are dropped; its warnings and errors
# go to standard error and show.
CONFIGURE_QUIET := >/dev/null

.PHONY: all deps deps-install deps-test deps-bench deps-fuzz configure build run test fuzz bench clean

all: build

# What each target installs first, and no more (scripts/install-deps): building and
# playing the game; the icons besides, for an installation; the test tools; the
# benchmarks'; the fuzzer.
deps:
	@scripts/install-deps build

deps-install:
	@scripts/install-deps build icons

deps-test:
	@scripts/install-deps build icons test libretro

deps-bench:
	@scripts/install-deps build bench libretro

deps-fuzz:
	@scripts/install-deps build fuzz libretro

# The tests are built where GoogleTest is installed, which `make run` does not install.
configure: deps
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release $(CONFIGURE_QUIET)

# The game alone; `make test` builds the tests.
build: configure
	@cmake --build $(BUILD_DIR) --target grittle -j$(JOBS)

run: build
	@scripts/run $(BUILD_DIR)/grittle

# The suite, then the same suite built with AddressSanitizer and UndefinedBehaviorSanitizer.
test: deps-test
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DGRITTLE_TESTS=ON $(CONFIGURE_QUIET)
	@cmake --build $(BUILD_DIR) -j$(JOBS)
	@ctest --test-dir $(BUILD_DIR) --output-on-failure -j$(JOBS)
	@cmake -S . -B $(SANITIZE_DIR) -DCMAKE_BUILD_TYPE=Release -DGRITTLE_SANITIZE=ON $(CONFIGURE_QUIET)
	@cmake --build $(SANITIZE_DIR) -j$(JOBS)
	@ctest --test-dir $(SANITIZE_DIR) --output-on-failure -j$(JOBS)

# libFuzzer for FUZZ_SECONDS on scripts of player input to the program (fuzz_frames, from
# the committed seeds in fuzz/corpus), then as long on scripts of a frontend's input and
# states to the libretro core (fuzz_core, from fuzz/corpus-core); what they find goes to
# $(FUZZ_DIR)/findings and fails the target. Their length control would keep inputs
# short for most of a run: long scripts are allowed from the start.
FUZZ_OPTIONS = -max_total_time=$(FUZZ_SECONDS) -max_len=2048 -len_control=0 -timeout=120 -close_fd_mask=1 \
  -print_final_stats=1 -artifact_prefix=$(FUZZ_DIR)/findings/

fuzz: deps-fuzz
	@cmake -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++ -DGRITTLE_FUZZ=ON -DGRITTLE_TESTS=OFF $(CONFIGURE_QUIET)
	@cmake --build $(FUZZ_DIR) --target fuzz_frames fuzz_core -j$(JOBS)
	@mkdir -p $(FUZZ_DIR)/corpus $(FUZZ_DIR)/corpus-core $(FUZZ_DIR)/findings
	SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy $(FUZZ_DIR)/fuzz/fuzz_frames $(FUZZ_OPTIONS) $(FUZZ_DIR)/corpus fuzz/corpus
	$(FUZZ_DIR)/fuzz/fuzz_core $(FUZZ_OPTIONS) $(FUZZ_DIR)/corpus-core fuzz/corpus-core

# Timings of the benchmark scenes and floors, then their instruction counts under callgrind.
bench: deps-bench
	@cmake -S . -B $(BENCH_DIR) -DCMAKE_BUILD_TYPE=Release -DGRITTLE_BENCH=ON -DGRITTLE_TESTS=OFF $(CONFIGURE_QUIET)
	@cmake --build $(BENCH_DIR) --target grittle-bench grittle-scene grittle-core-scene -j$(JOBS)
	@echo "bench: Google Benchmark's \"Library was built as DEBUG\" below is about Debian's build of libbenchmark (without NDEBUG), not the scenes, which are built Release"
	$(BENCH_DIR)/bench/grittle-bench
	scripts/bench-instructions $(BENCH_DIR)

clean:
	rm -rf $(BUILD_DIR) $(BENCH_DIR) $(SANITIZE_DIR) $(FUZZ_DIR)

# --- the browser build (platform/web): the page in $(WEB_DIR), its tests and its speed
WEB_DIR := build-web
WEB_BUILD_DIR := build-web-cmake
WEB_NATIVE_DIR := build-web-native
PORT ?= 8000

.PHONY: deps-web deps-web-test build-web run-web test-web bench-web clean-web

# What building and serving the page need; and what its tests need besides.
deps-web:
	@scripts/install-deps-web --build

deps-web-test:
	@scripts/install-deps-web

# The page, its script and its module, alone in $(WEB_DIR): any static host can serve it.
build-web: deps-web
	@JOBS=$(JOBS) scripts/build-web $(WEB_BUILD_DIR) $(WEB_DIR) grittle

run-web: build-web
	@PORT=$(PORT) node platform/web/serve.mjs $(WEB_DIR)

# The unit suite as WebAssembly under node, then the page played in headless chromium.
test-web: deps-web-test build-web
	@JOBS=$(JOBS) scripts/build-web $(WEB_BUILD_DIR) $(WEB_DIR)
	@ctest --test-dir $(WEB_BUILD_DIR) --output-on-failure -j$(JOBS)
	node tests/web/browser.mjs --site $(WEB_DIR)

# The benchmark scenes' frames as WebAssembly under node beside the native build's.
bench-web: deps deps-web
	@JOBS=$(JOBS) scripts/build-web $(WEB_BUILD_DIR) $(WEB_DIR) grittle-scene-timer grittle-scene-timer-asyncify
	@cmake -S platform/web -B $(WEB_NATIVE_DIR) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(WEB_NATIVE_DIR) --target grittle-scene-timer -j$(JOBS)
	scripts/bench-web $(WEB_NATIVE_DIR) $(WEB_BUILD_DIR)

clean-web:
	rm -rf $(WEB_DIR) $(WEB_BUILD_DIR) $(WEB_NATIVE_DIR)
clean: clean-web

# ---- ARM: cross builds with Debian's cross compilers and multiarch libraries, and the
# whole suite under qemu-user. arm64 and armhf take Debian's multiarch packages
# (scripts/install-deps-arm); armel (ARMv5TE, soft float) a folder of unpacked Debian
# packages, since its multiarch packages cannot be installed beside the host's
# (scripts/install-deps-armel).
ARM_ARCHES := arm64 armhf
ARMEL_SYSROOT := build-armel-sysroot
ARM_TEST_JOBS := $(JOBS)
# CMake reads a toolchain file at a build folder's first configure only and keeps it in
# the cache; named again, it would warn that the variable went unused.
toolchain = $(if $(wildcard $(1)/CMakeCache.txt),,-DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-$(2).cmake)
# What each architecture's build installs first.
arm_deps_arm64 := deps-arm
arm_deps_armhf := deps-arm
arm_deps_armel := deps-armel

.PHONY: deps-arm deps-armel build-arm64 build-armhf build-armel test-arm test-arm64 test-armhf test-armel clean-arm

deps-arm:
	@scripts/install-deps-arm $(ARM_ARCHES)

deps-armel:
	@scripts/install-deps-armel $(ARMEL_SYSROOT)

.SECONDEXPANSION:

# The game alone: build-<arch>/grittle.
build-arm64 build-armhf build-armel: build-%: $$(arm_deps_$$*)
	@cmake -S . -B build-$* -DCMAKE_BUILD_TYPE=Release $(call toolchain,build-$*,$*) $(CONFIGURE_QUIET)
	@cmake --build build-$* --target grittle -j$(JOBS)

# Everything, tests included, then ctest, which runs each test program under qemu-user.
test-arm64 test-armhf test-armel: test-%: $$(arm_deps_$$*)
	@cmake -S . -B build-$* -DCMAKE_BUILD_TYPE=Release -DGRITTLE_TESTS=ON $(call toolchain,build-$*,$*) $(CONFIGURE_QUIET)
	@cmake --build build-$* -j$(JOBS)
	@ctest --test-dir build-$* --output-on-failure -j$(ARM_TEST_JOBS)

test-arm: test-arm64 test-armhf

clean: clean-arm
clean-arm:
	rm -rf $(ARM_ARCHES:%=build-%) build-armel $(ARMEL_SYSROOT)

# ---- installing, and the packages: the game as Debian lays out games (data/CMakeLists.txt)
VERSION := $(shell head -n 1 VERSION)
PREFIX := /usr/local
DESTDIR :=
ARCH := $(shell dpkg --print-architecture 2>/dev/null)
HOST_ARCH := $(shell dpkg --print-architecture 2>/dev/null)
DEB_DIR := build-deb
BARE_DIR := build-bare
DIST_DIR := build-dist
WEB_ARCHIVE := $(DIST_DIR)/grittle-web-$(VERSION).zip

.PHONY: install uninstall install-paths deps-package deb test-deb test-bare deps-bare dist-web test-dist-web clean-bare

# The command $(PREFIX)/games/grittle (scripts/run, which makes `make run`'s window
# choices), the program it starts, the desktop entry, the icons, the AppStream entry and
# the manual, under $(DESTDIR) where it is set, with a record of what it wrote, which
# `make uninstall` with the same PREFIX and DESTDIR goes by (scripts/install). The
# paths reach the scripts through their environment, never through a command line, so
# that any character but a line break can be in them.
install uninstall: export PREFIX := $(PREFIX)
install uninstall: export DESTDIR := $(DESTDIR)
install: export BUILD_DIR := $(BUILD_DIR)
install: export JOBS := $(JOBS)

install: install-paths deps-install
	@scripts/install

uninstall: install-paths
	@scripts/uninstall

# make expands a $ in a path given to it before any command sees the path, which would
# then be another: such a path is refused before anything is done. (No comma in the
# message: it would end the argument of $(if).)
install-paths:
	$(if $(findstring $$,$(value PREFIX)$(value DESTDIR)),@echo 'make: PREFIX or DESTDIR holds a $$ that make would expand: give the path without it; nothing done' >&2; exit 2)

deps-package:
	@scripts/install-deps-package

# A Debian package for ARCH (default: this machine's; arm64 and armhf cross-build with the
# toolchain files in cmake/), in $(DEB_DIR)/ARCH, checked by lintian (scripts/build-deb).
deb: deps-package $(if $(filter-out $(HOST_ARCH),$(ARCH)),deps-arm-$(ARCH))
	@JOBS=$(JOBS) scripts/build-deb $(ARCH) $(DEB_DIR)

deps-arm-%:
	@scripts/install-deps-arm $*

# The host's packages, then arm64's, each unpacked: the game's program run headless
# (arm64's under qemu-user) until it has drawn frames and a SIGINT has ended it with
# status 0; the libretro core's checked and played by the core's in-process frontend,
# built for the package's architecture (tests/package/libretro_deb.sh).
test-deb: libretro-frontends
	@$(MAKE) deb
	@tests/package/deb.sh $(DEB_DIR)/$(HOST_ARCH)/grittle_$(VERSION)_$(HOST_ARCH).deb
	@tests/package/libretro_deb.sh $(DEB_DIR)/$(HOST_ARCH)/libretro-grittle_$(VERSION)_$(HOST_ARCH).deb \
	  $(BUILD_DIR)/tests/grittle-libretro-frontend
	@$(MAKE) deb ARCH=arm64
	@tests/package/deb.sh $(DEB_DIR)/arm64/grittle_$(VERSION)_arm64.deb
	@tests/package/libretro_deb.sh $(DEB_DIR)/arm64/libretro-grittle_$(VERSION)_arm64.deb \
	  build-arm64/tests/grittle-libretro-frontend

# The libretro core's in-process frontend for this machine and for arm64 (the suites'
# build folders), which plays the packaged cores.
.PHONY: libretro-frontends
libretro-frontends: deps-test deps-arm
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DGRITTLE_TESTS=ON $(CONFIGURE_QUIET)
	@cmake --build $(BUILD_DIR) --target grittle-libretro-frontend -j$(JOBS)
	@cmake -S . -B build-arm64 -DCMAKE_BUILD_TYPE=Release $(call toolchain,build-arm64,arm64) $(CONFIGURE_QUIET)
	@cmake --build build-arm64 --target grittle-libretro-frontend -j$(JOBS)

# Grittle on a bare Debian 12, in copies of a minimal root made with debootstrap and kept
# in $(BARE_DIR) (tests/package/bare.sh, as root): the package installed with apt and
# played in a 960 x 720 window; the README's set-up followed from the source, `make run`
# installing no test or contributor tool, and `make deb` in the clone and in a source
# archive; a user's build installed and uninstalled by root.
test-bare: deps-bare deb
	@tests/package/bare.sh $(DEB_DIR)/$(HOST_ARCH)/grittle_$(VERSION)_$(HOST_ARCH).deb $(BARE_DIR)

deps-bare:
	@scripts/install-deps bare

# The browser build's static site in one archive, its files at the top, for any static
# host; the README's picture of the window goes with it as screenshot.png, which the
# AppStream entry links beside the homepage.
dist-web: build-web
	@scripts/dist-web $(WEB_DIR) docs/screenshot.png $(WEB_ARCHIVE)

# The archive unpacked into a fresh folder, served from there and played in headless chromium.
test-dist-web: deps-web-test dist-web
	@tests/package/web_dist.sh $(WEB_ARCHIVE)

clean: clean-package clean-bare
clean-package:
	rm -rf $(DEB_DIR) $(DIST_DIR)

# The bare test unmounts what it mounted in its copies however it ends; should a copy
# still hold a mount (the test killed outright), nothing is removed, and never across
# a mount.
clean-bare:
	@if awk -v top="$(CURDIR)/$(BARE_DIR)/" 'index($$2 "/", top) == 1 { found = 1 } END { exit !found }' /proc/self/mounts; then \
	  echo "clean-bare: something is still mounted under $(BARE_DIR): unmount it first (umount -R)" >&2; exit 1; \
	fi
	rm -rf --one-file-system $(BARE_DIR)

# ---- the libretro core (platform/libretro): the game for RetroArch and the other frontends,
# grittle_libretro.so with its info file grittle_libretro.info beside it. LIBRETRO_ARCH is
# the machine's, or arm64 or armhf, cross-built with the toolchain files in cmake/.
LIBRETRO_ARCH = $(if $(filter-out $(HOST_ARCH),$(ARCH)),$(ARCH),$(HOST_ARCH))
LIBRETRO_DIR = build-libretro-$(LIBRETRO_ARCH)
libretro_toolchain = $(if $(filter-out $(HOST_ARCH),$(LIBRETRO_ARCH)),$(call toolchain,$(LIBRETRO_DIR),$(LIBRETRO_ARCH)))

.PHONY: deps-libretro build-libretro dist-libretro test-libretro

# libretro.h besides the build tools: the project's CMake build wants SDL 1.2 for the game.
deps-libretro:
	@scripts/install-deps build libretro

# The game's own Release build of the core, its tests left out.
build-libretro: deps-libretro $(if $(filter-out $(HOST_ARCH),$(LIBRETRO_ARCH)),deps-arm-$(LIBRETRO_ARCH))
	@cmake -S . -B $(LIBRETRO_DIR) -DCMAKE_BUILD_TYPE=Release -DGRITTLE_TESTS=OFF $(libretro_toolchain) $(CONFIGURE_QUIET)
	@cmake --build $(LIBRETRO_DIR) --target grittle_libretro -j$(JOBS)
	@echo "build-libretro: $(LIBRETRO_DIR)/grittle_libretro.so ($$(( ($$(stat -c %s $(LIBRETRO_DIR)/grittle_libretro.so) + 500) / 1000 )) kB) and $(LIBRETRO_DIR)/grittle_libretro.info"

# One archive an architecture, the core and its info file, for a handheld's RetroArch
# folders: this machine's, arm64's and armhf's.
LIBRETRO_DIST_ARCHES = $(HOST_ARCH) arm64 armhf

dist-libretro:
	@for arch in $(sort $(LIBRETRO_DIST_ARCHES)); do $(MAKE) build-libretro ARCH=$$arch || exit 1; done
	@scripts/dist-libretro $(DIST_DIR) $(foreach arch,$(sort $(LIBRETRO_DIST_ARCHES)),$(arch):build-libretro-$(arch))

# The core built as `make test` builds it, then run in Debian's RetroArch, headless, with
# its configuration and folders in a temporary folder and a replay file of scripted
# input: the streams, strokes with the pointer and the pad, a clear, the statistics and
# messages in the log, Start's hand-back and a save state (tests/libretro/retroarch.py).
test-libretro:
	@scripts/install-deps build test libretro retroarch
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DGRITTLE_TESTS=ON $(CONFIGURE_QUIET)
	@cmake --build $(BUILD_DIR) --target grittle_libretro grittle-colours -j$(JOBS)
	/usr/bin/python3 tests/libretro/retroarch.py --core $(BUILD_DIR)/grittle_libretro.so \
	  --info $(BUILD_DIR)/grittle_libretro.info --colours $(BUILD_DIR)/tests/grittle-colours \
	  --artefacts $(BUILD_DIR)/retroarch

clean: clean-libretro
clean-libretro:
	rm -rf build-libretro-*

# ---- The targets' old names, kept for one release: each says its new name, then runs it.
OLD_TARGET_NAMES := web-deps:deps-web web:build-web web-run:run-web web-bench:bench-web \
  arm64:build-arm64 armhf:build-armhf armel:build-armel web-dist:dist-web

define old_target_name
.PHONY: $(1)
$(1):
	@echo "make $(1) is now make $(2); the old name goes in the next release" >&2
	@$$(MAKE) --no-print-directory $(2)
endef
$(foreach names,$(OLD_TARGET_NAMES),$(eval $(call old_target_name,$(word 1,$(subst :, ,$(names))),$(word 2,$(subst :, ,$(names))))))
