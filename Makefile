# vantor: the two commands a newcomer needs are `make demo` and `make test`.
# Both set up what is missing first (Debian packages, cross-built libraries).

SHELL := /bin/bash
BUILD := build
DEPS := $(BUILD)/deps
CMAKE_GEN := -G Ninja

.PHONY: all setup native win64 win32 fuzz fuzz-long test demo bench clean engine tools

all: native win64 win32

setup:
	@scripts/setup.sh

# clang: the sanitizer build of the tests compiles in about half of gcc's
# time, and its engine library also serves the fuzz targets' smoke runs.
native: setup
	@cmake -S . -B $(BUILD)/native $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug \
	    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
	@cmake --build $(BUILD)/native

# The Windows builds run the native tools (assembler, pack writer) to make
# their test fixtures and the demo game.
win64: native
	@cmake -S . -B $(BUILD)/win64 $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release \
	    -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-x86_64-w64-mingw32.cmake \
	    -DVANTOR_HOST_TOOLS_DIR=$(CURDIR)/$(BUILD)/native/tools >/dev/null
	@cmake --build $(BUILD)/win64

# The 32-bit build cannot run here: it builds what a game ships (the engine
# and the helper DLLs) to prove they compile and link, not the test programs.
WIN32_DLLS := standin_ravod standin_redid standin_vttch standin_vuroz standin_zadov standin_theoralib standin_vtemote standin_emotedriver
win32: native
	@cmake -S . -B $(BUILD)/win32 $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release \
	    -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-w64-mingw32.cmake \
	    -DVANTOR_HOST_TOOLS_DIR=$(CURDIR)/$(BUILD)/native/tools >/dev/null
	@cmake --build $(BUILD)/win32 --target vantor $(WIN32_DLLS)

# libFuzzer targets (clang); `make test` runs each briefly.
fuzz: setup
	@cmake -S . -B $(BUILD)/fuzz $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVANTOR_FUZZ=ON >/dev/null
	@cmake --build $(BUILD)/fuzz --target fuzzers

# Every fuzz target for TIME seconds, JOBS at a time, then a table of what
# each reached; the coverage build replays the corpora for line coverage.
TIME ?= 600
JOBS ?= $(shell nproc)
fuzz-long: fuzz
	@cmake -S . -B $(BUILD)/fuzzcov $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVANTOR_FUZZ=ON -DVANTOR_FUZZ_COVERAGE=ON >/dev/null
	@cmake --build $(BUILD)/fuzzcov --target fuzzers
	@scripts/fuzz_long.sh $(BUILD) $(TIME) $(JOBS)

# The native build carries the fuzz targets too (their smoke runs are tests);
# `make fuzz` is the optimised build `make fuzz-long` searches with.
test: native win64 win32
	@scripts/run_tests.sh $(BUILD)

# What running a game needs, and nothing more: the 64-bit engine, its helper
# DLLs and the test driver (which runs a game and reports its boxes); the
# Windows test programs are left to `make win64`.
ENGINE_TARGETS := vantor standin_ravod standin_redid standin_vttch standin_vuroz standin_zadov standin_theoralib vtdriver standin_vtemote standin_emotedriver
engine:
	@scripts/quiet_build.sh "engine: set-up (packages, 64-bit libraries)" $(BUILD)/logs/setup-win64.log \
	    scripts/setup.sh x86_64-w64-mingw32
	@scripts/quiet_build.sh "engine: configuring" $(BUILD)/logs/engine-configure.log \
	    cmake -S . -B $(BUILD)/win64 $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release \
	    -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-x86_64-w64-mingw32.cmake \
	    -DVANTOR_HOST_TOOLS_DIR=$(CURDIR)/$(BUILD)/native/tools
	@scripts/quiet_build.sh "engine: building vantor.exe, its DLLs and vtdriver.exe" $(BUILD)/logs/engine-build.log \
	    cmake --build $(BUILD)/win64 --target $(ENGINE_TARGETS)

# The tools a game maker runs, optimised and without sanitizers. The tests
# test the sanitizer build of the same sources (build/native).
GAME_TOOLS := vtasm vtpack vcgtool vtview vtsoundgen vtmoviegen vtemotegen
tools:
	@scripts/quiet_build.sh "tools: set-up (packages)" $(BUILD)/logs/setup-tools.log scripts/setup.sh none
	@scripts/quiet_build.sh "tools: configuring" $(BUILD)/logs/tools-configure.log \
	    cmake -S . -B $(BUILD)/tools $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DVANTOR_SANITIZE=OFF
	@scripts/quiet_build.sh "tools: building $(GAME_TOOLS) (optimised)" $(BUILD)/logs/tools-build.log \
	    cmake --build $(BUILD)/tools --target $(GAME_TOOLS)

demo: engine tools
	@scripts/run_demo.sh $(BUILD)

# Benchmarks want an optimised build without sanitizers.
bench: setup
	@cmake -S . -B $(BUILD)/bench $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DVANTOR_SANITIZE=OFF >/dev/null
	@cmake --build $(BUILD)/bench --target benchmarks
	@while read -r b; do echo "== $$b"; "$$b" || exit 1; done < $(BUILD)/bench/benchmarks.list

clean:
	rm -rf $(BUILD)/native $(BUILD)/win64 $(BUILD)/win32 $(BUILD)/fuzz $(BUILD)/fuzzcov $(BUILD)/bench $(BUILD)/demo \
	    $(BUILD)/tools $(BUILD)/logs
