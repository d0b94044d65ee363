# The commands of the README. Everything builds under build/; the demo and
# `make run` keep their databases, logs and documents under var/.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps configure build test sanitize demo run bench screenshots docs-screenshots clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# The whole suite again, built with AddressSanitizer and UBSan under build-sanitize/.
sanitize: deps
	@JOBS=$(JOBS) scripts/sanitize build-sanitize

demo: build
	@scripts/demo $(BUILD_DIR)

run: build
	@scripts/run $(BUILD_DIR)

screenshots: build
	@scripts/screenshots $(BUILD_DIR)

docs-screenshots: build
	@scripts/docs-screenshots $(BUILD_DIR)

bench: build
	@scripts/bench-report $(BUILD_DIR)

clean:
	@rm -rf $(BUILD_DIR) build-sanitize
