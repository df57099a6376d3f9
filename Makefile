# Ruvo: set-up, build, run and test on Debian 12.
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc)

.PHONY: setup configure build run test test-fast bench fuzz clean

setup:
	bash tools/setup.sh

configure: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	bash tools/run.sh $(BUILD)

# Every test, then the unit tests once more under AddressSanitizer and UBSan.
test: build
	bash tools/test.sh $(BUILD) $(ASAN_BUILD)

bench: build
	bash tools/bench.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build-fuzz
