# The two set-up commands: `make run` and `make test`. Both install what is
# missing first, so they work on a fresh Debian 12 machine as root.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: deps build run test test-asan bench clean

deps:
	./scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./scripts/run.sh $(BUILD)/shell/ombrix-assistant

test: build
	./scripts/test.sh $(BUILD)

# A developers' command, not one of the two set-up commands and not run by CI:
# the whole suite with every target under AddressSanitizer and
# UndefinedBehaviorSanitizer, in a build folder of its own.
test-asan: deps
	cmake -S . -B $(BUILD)-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOMBRIX_SANITIZE=ON
	cmake --build $(BUILD)-asan -j $(JOBS)
	./scripts/test-asan.sh $(BUILD)-asan

clean:
	rm -rf $(BUILD) $(BUILD)-asan
