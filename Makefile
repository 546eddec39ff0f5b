# Drives CMake. `make run` and `make test` are the two set-up commands of the README.
BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=
CI_ARGS    := $(if $(CI),-DQUENLO_WERROR=ON,)

PREFIX     ?= /usr/local

.PHONY: all deps configure build run test test-asan test-tsan bench fuzz format clean install package

all: build

deps:
	@scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CI_ARGS) $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@scripts/run-demo.sh $(BUILD)

# The program, its modules, the tools and the desktop files under PREFIX (DESTDIR too).
install: build
	@cmake --install $(BUILD) --prefix $(PREFIX)

# The Debian package, build/quenlo_VERSION_ARCH.deb.
package: build
	@cd $(BUILD) && cpack -G DEB >/dev/null && ls -1 $(CURDIR)/$(BUILD)/*.deb

test: build
	@scripts/run-tests.sh $(BUILD)
	@$(MAKE) --no-print-directory test-asan
	@$(MAKE) --no-print-directory test-tsan

# The container and filter tests again, under AddressSanitizer and UBSan. The window
# tests play recordings at real speed with a thread per channel and the sound: a few at a
# time, so that the tool's slowdown on a full machine leaves the sound device fed.
ASAN_PLAYBACK_JOBS := $(shell n=$$(nproc); echo $$(( n < 4 ? n : 4 )))
test-asan: deps
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUENLO_SANITIZE=ON $(CI_ARGS) >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@scripts/run-tests.sh $(ASAN_BUILD) -L sanitize -LE app_tests
	@CTEST_JOBS=$(ASAN_PLAYBACK_JOBS) scripts/run-tests.sh $(ASAN_BUILD) -L sanitize -L app_tests

# The engine tests (real graphs with their streaming threads) again, under ThreadSanitizer;
# a reported race fails its test. Two at a time: they play at real speed, and the tool's
# slowdown times a full machine would leave the pictures behind the clock.
test-tsan: deps
	@cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENLO_TSAN=ON $(CI_ARGS) >/dev/null
	@cmake --build $(TSAN_BUILD) -j $(JOBS) --target engine_tests
	@CTEST_JOBS=2 TSAN_OPTIONS=$${TSAN_OPTIONS:-second_deadlock_stack=1:suppressions=$(CURDIR)/tests/tsan.supp} scripts/run-tests.sh $(TSAN_BUILD) -L engine_tests

bench: build
	@scripts/run-benchmarks.sh $(BUILD)

FUZZ_SECONDS ?= 60
fuzz: deps
	@scripts/run-fuzz.sh $(FUZZ_SECONDS)

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) build-fuzz build-fuzz-cov
