# Ruvo: set-up, build, run and test on Debian 12.
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
JOBS ?= $(shell nproc)

.PHONY: setup configure build run test test-fast bench fuzz clean

setup:
	bash tools/setup.sh $(BUILD)

configure: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	bash tools/run.sh $(BUILD)

# What CI runs: every test through CTest, then the unit tests once more under
# AddressSanitizer and UBSan, then the fuzzers (as `make fuzz`).
test: build
	FUZZ_BUILD=$(FUZZ_BUILD) bash tools/test.sh $(BUILD) $(ASAN_BUILD)

# Every test through CTest on the normal build alone: no sanitizer build, no fuzzing.
test-fast: build
	bash tools/test.sh --ctest-only $(BUILD)

# Each fuzzer from its seeds, two minutes a target with a fixed seed, as in `make test`.
fuzz: setup
	FUZZ_BUILD=$(FUZZ_BUILD) bash tools/fuzz.sh

# The benchmarks are built here only, never by `make build`.
bench: build
	cmake --build $(BUILD) -j $(JOBS) --target ruvo_benchmarks
	bash tools/bench.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
