# The two set-up commands: `make run` and `make test`. Both install what is
# missing first, so they work on a fresh Debian 12 machine as root.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: deps build run test bench clean

deps:
	./scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./scripts/run.sh $(BUILD)/shell/ombrix-assistant

test: build
	./scripts/test.sh $(BUILD)

clean:
	rm -rf $(BUILD)
