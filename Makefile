# SPDX-License-Identifier: GPL-3.0-or-later
# The two commands of the README. Both install what is missing first.
#   make demo  - build, then show and convert the bundled sample
#   make test  - build, run every test; then the suite again under
#                AddressSanitizer + UndefinedBehaviorSanitizer, and the
#                threaded tests under ThreadSanitizer (the Slurm array test,
#                label "slurm", starts a one-node cluster of its own in the
#                plain run only; the sanitizer runs leave it out)
#   make package - build the Debian package $(BUILD)/package/tonvert_*.deb
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build demo package test test-plain test-asan test-tsan fuzz-build clean

all: build

deps:
	bash tools/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	bash tools/demo.sh $(BUILD)

package: build
	cmake --build $(BUILD) --target package

test: test-plain test-asan test-tsan

test-plain: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: deps
	cmake -S . -B $(BUILD)-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTONVERT_SANITIZE=ON
	cmake --build $(BUILD)-asan -j $(JOBS)
	cd $(BUILD)-asan && ctest --output-on-failure -j $(JOBS) -LE slurm

test-tsan: deps
	cmake -S . -B $(BUILD)-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTONVERT_TSAN=ON -DTONVERT_BUILD_UI=OFF
	cmake --build $(BUILD)-tsan -j $(JOBS)
	cd $(BUILD)-tsan && ctest --output-on-failure -j $(JOBS) -L threaded

fuzz-build: deps
	CC=clang CXX=clang++ cmake -S . -B $(BUILD)-fuzz -G Ninja -DTONVERT_FUZZ=ON -DTONVERT_BUILD_UI=OFF
	cmake --build $(BUILD)-fuzz -j $(JOBS)

clean:
	rm -rf $(BUILD) $(BUILD)-asan $(BUILD)-tsan $(BUILD)-fuzz
