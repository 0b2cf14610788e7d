# Thin wrapper around CMake: builds out of source and runs ctest.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD ?= build
SAN_BUILD ?= build-sanitize
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
FUZZ_CXX ?= $(shell command -v clang++-14 || command -v clang++)
WIN_BUILD ?= build-windows

.PHONY: all build demo test test-pg sanitize-test tsan-test fuzz fuzz-run install package clean \
        windows windows-test windows-package

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# Builds only what the demo runs (torvix and the simulator) and starts
# torvix in demo/, a folder of simulated data files; `make test` builds the rest.
demo: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target torvix torvix-sim
	@if [ ! -e demo/.made ]; then \
	  $(BUILD)/tools/sim/torvix-sim demo demo && touch demo/.made; fi
	cd demo && ../$(BUILD)/torvix

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	@[ -n "$$TORVIX_TEST_PG" ] || echo "make test: the logbook's PostgreSQL tests were skipped:" \
	  "TORVIX_TEST_PG names no server (make test-pg runs them beside a server of its own)"

# The same beside a PostgreSQL server of its own, so that the logbook's
# PostgreSQL tests run too (without TORVIX_TEST_PG they are skipped).
test-pg:
	bash tools/with_test_postgres.sh $(MAKE) test

$(SAN_BUILD)/CMakeCache.txt:
	cmake -S . -B $(SAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTORVIX_SANITIZE=ON $(CMAKE_ARGS)

sanitize-test: $(SAN_BUILD)/CMakeCache.txt
	cmake --build $(SAN_BUILD) -j $(JOBS)
	cd $(SAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)

# The decoder's tests (its workers for flights ahead among them, and a
# decoding of 129 flights on four workers) and the golden cases under
# ThreadSanitizer. Tests are listed when run, not when built, and the
# binaries run without address randomisation (setarch -R, where the system
# allows it): TSan's memory layout fails on kernels with many random bits.
TSAN_RUN ?= $(shell setarch $$(uname -m) -R true 2>/dev/null && echo setarch $$(uname -m) -R)
$(TSAN_BUILD)/CMakeCache.txt:
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORVIX_TSAN=ON \
	  -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST $(CMAKE_ARGS)

tsan-test: $(TSAN_BUILD)/CMakeCache.txt
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target test_decoder test_present test_golden
	cd $(TSAN_BUILD)/tests && for test in test_decoder test_present test_golden; do \
	  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" $(TSAN_RUN) ./$$test || exit 1; done

# The libFuzzer targets of fuzz/ (clang, ASan, UBSan) and their seed corpora.
$(FUZZ_BUILD)/CMakeCache.txt:
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) -DTORVIX_FUZZ=ON $(CMAKE_ARGS)

fuzz: $(FUZZ_BUILD)/CMakeCache.txt
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_all
	bash fuzz/make_seeds.sh $(FUZZ_BUILD)/tools/sim/torvix-sim $(FUZZ_BUILD)/seeds

# Each target for a fixed number of runs with a fixed seed (what CI runs).
fuzz-run: fuzz
	bash fuzz/run_targets.sh $(FUZZ_BUILD)

install: build
	cmake --install $(BUILD)

# A .deb of the programs and their manual pages, in $(BUILD).
package: build
	cd $(BUILD) && cpack -G DEB

# Windows: the programs and the tests cross-built with MinGW-w64 (static),
# the tests run under Wine, and a .zip of the programs with their manuals.
$(WIN_BUILD)/CMakeCache.txt:
	cmake -S . -B $(WIN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64-x86_64.cmake $(CMAKE_ARGS)

windows: $(WIN_BUILD)/CMakeCache.txt
	cmake --build $(WIN_BUILD) -j $(JOBS)

# The Linux build too: the comparison of every output byte runs both.
windows-test: windows build
	bash tools/windows_test.sh $(WIN_BUILD) $(BUILD) $(JOBS)

windows-package: windows
	bash tools/windows_package.sh $(WIN_BUILD)

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD) $(WIN_BUILD)
