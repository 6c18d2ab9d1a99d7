# Grittle: `make run` builds and starts the game, `make test` builds and runs every test.
# Targets are named verb first (build-web, run-web, test-arm, ...).
BUILD_DIR := build
BENCH_DIR := build-bench
SANITIZE_DIR := build-sanitize
FUZZ_DIR := build-fuzz
FUZZ_SECONDS := 60
JOBS := $(shell nproc)

.PHONY: all deps build run test fuzz bench clean

all: build

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release
	@cmake --build $(BUILD_DIR) -j$(JOBS)

run: build
	@scripts/run $(BUILD_DIR)/grittle

# The suite, then the same suite built with AddressSanitizer and UndefinedBehaviorSanitizer.
test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j$(JOBS)
	@cmake -S . -B $(SANITIZE_DIR) -DCMAKE_BUILD_TYPE=Release -DGRITTLE_SANITIZE=ON
	@cmake --build $(SANITIZE_DIR) -j$(JOBS)
	cd $(SANITIZE_DIR) && ctest --output-on-failure -j$(JOBS)

# libFuzzer on scripts of player input for FUZZ_SECONDS, from the committed seeds in
# fuzz/corpus; what it finds goes to $(FUZZ_DIR)/findings and fails the target. Its
# length control would keep inputs short for most of a run: long scripts are allowed
# from the start.
fuzz: deps
	@cmake -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++ -DGRITTLE_FUZZ=ON -DGRITTLE_TESTS=OFF
	@cmake --build $(FUZZ_DIR) --target fuzz_frames -j$(JOBS)
	@mkdir -p $(FUZZ_DIR)/corpus $(FUZZ_DIR)/findings
	SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy $(FUZZ_DIR)/fuzz/fuzz_frames -max_total_time=$(FUZZ_SECONDS) \
	  -max_len=2048 -len_control=0 -timeout=120 -close_fd_mask=1 -print_final_stats=1 \
	  -artifact_prefix=$(FUZZ_DIR)/findings/ \
	  $(FUZZ_DIR)/corpus fuzz/corpus

# Timings of the benchmark scenes and floors, then their instruction counts under callgrind.
bench: deps
	@cmake -S . -B $(BENCH_DIR) -DCMAKE_BUILD_TYPE=Release -DGRITTLE_BENCH=ON -DGRITTLE_TESTS=OFF
	@cmake --build $(BENCH_DIR) --target grittle-bench grittle-scene -j$(JOBS)
	$(BENCH_DIR)/bench/grittle-bench
	scripts/bench-instructions $(BENCH_DIR)

clean:
	rm -rf $(BUILD_DIR) $(BENCH_DIR) $(SANITIZE_DIR) $(FUZZ_DIR)

# --- the browser build (platform/web): the page in $(WEB_DIR), its tests and its speed
WEB_DIR := build-web
WEB_BUILD_DIR := build-web-cmake
WEB_NATIVE_DIR := build-web-native
PORT ?= 8000

.PHONY: deps-web build-web run-web test-web bench-web clean-web

deps-web:
	@scripts/install-web-deps

# The page, its script and its module, alone in $(WEB_DIR): any static host can serve it.
build-web: deps-web
	@JOBS=$(JOBS) scripts/web-build $(WEB_BUILD_DIR) $(WEB_DIR) grittle

run-web: build-web
	@PORT=$(PORT) node platform/web/serve.mjs $(WEB_DIR)

# The unit suite as WebAssembly under node, then the page played in headless chromium.
test-web: build-web
	@JOBS=$(JOBS) scripts/web-build $(WEB_BUILD_DIR) $(WEB_DIR)
	cd $(WEB_BUILD_DIR) && ctest --output-on-failure -j$(JOBS)
	node tests/web/browser.mjs --site $(WEB_DIR)

# The benchmark scenes' frames as WebAssembly under node beside the native build's.
bench-web: deps deps-web
	@JOBS=$(JOBS) scripts/web-build $(WEB_BUILD_DIR) $(WEB_DIR) grittle-scene-timer grittle-scene-timer-asyncify
	@cmake -S platform/web -B $(WEB_NATIVE_DIR) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(WEB_NATIVE_DIR) --target grittle-scene-timer -j$(JOBS)
	scripts/web-bench $(WEB_NATIVE_DIR) $(WEB_BUILD_DIR)

clean-web:
	rm -rf $(WEB_DIR) $(WEB_BUILD_DIR) $(WEB_NATIVE_DIR)
clean: clean-web

# ---- ARM: cross builds with Debian's cross compilers and multiarch libraries, and the
# whole suite under qemu-user (scripts/install-deps-arm installs what is missing).
ARM_ARCHES := arm64 armhf
ARM_TEST_JOBS := $(JOBS)

.PHONY: deps-arm build-arm64 build-armhf test-arm test-arm64 test-armhf clean-arm

deps-arm:
	@scripts/install-deps-arm $(ARM_ARCHES)

# The game alone: build-<arch>/grittle.
build-arm64 build-armhf: build-%: deps-arm
	@cmake -S . -B build-$* -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-$*.cmake
	@cmake --build build-$* --target grittle -j$(JOBS)

# Everything, tests included, then ctest, which runs each test program under qemu-user.
test-arm64 test-armhf: test-%: deps-arm
	@cmake -S . -B build-$* -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-$*.cmake
	@cmake --build build-$* -j$(JOBS)
	cd build-$* && ctest --output-on-failure -j$(ARM_TEST_JOBS)

test-arm: test-arm64 test-armhf

# armel (ARMv5TE, soft float) against a folder of unpacked Debian packages, since its
# multiarch packages cannot be installed beside the host's (scripts/install-deps-armel).
ARMEL_SYSROOT := build-armel-sysroot

.PHONY: deps-armel build-armel test-armel

deps-armel:
	@scripts/install-deps-armel $(ARMEL_SYSROOT)

build-armel: deps-armel
	@cmake -S . -B build-armel -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-armel.cmake
	@cmake --build build-armel --target grittle -j$(JOBS)

test-armel: deps-armel
	@cmake -S . -B build-armel -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-armel.cmake
	@cmake --build build-armel -j$(JOBS)
	cd build-armel && ctest --output-on-failure -j$(ARM_TEST_JOBS)

clean: clean-arm
clean-arm:
	rm -rf $(ARM_ARCHES:%=build-%) build-armel $(ARMEL_SYSROOT)

# ---- The targets' old names, kept for one release: each says its new name, then runs it.
OLD_TARGET_NAMES := web-deps:deps-web web:build-web web-run:run-web web-bench:bench-web \
  arm64:build-arm64 armhf:build-armhf armel:build-armel

define old_target_name
.PHONY: $(1)
$(1):
	@echo "make $(1) is now make $(2); the old name goes in the next release" >&2
	@$$(MAKE) --no-print-directory $(2)
endef
$(foreach names,$(OLD_TARGET_NAMES),$(eval $(call old_target_name,$(word 1,$(subst :, ,$(names))),$(word 2,$(subst :, ,$(names))))))
