# The commands of the README and the manual (docs/). Everything builds under
# build/; the demo and `make run` keep their databases, logs and documents
# under var/.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
# `make install`: where the programs go, and an NF-e schema folder to copy
# beside them as schemas/ (none when empty).
PREFIX ?= /opt/tezmo
SCHEMAS ?=
# ON makes every compiler warning an error (CI builds so).
WERROR ?= OFF
# What the demo and the installation run: the programs, the demo and the
# SEFAZ stand-in, without the test suite and the benchmarks.
PROGRAMAS = TezmoNFeServer TezmoNFeMonitorDFe TezmoNFeConfig
# Each database kind's base schema, written by the build into sql/.
ESQUEMAS = tezmo_schemas_base
DEMO_ALVOS = $(PROGRAMAS) $(ESQUEMAS) TezmoNFeDemo TezmoFakeServicos

.PHONY: all deps deps-programs configure build programs test sanitize demo run install package bench screenshots docs-screenshots clean

all: build

deps:
	@scripts/install-deps

# Only what the programs need to build and run: a production host gets no
# test framework, print server or display of the tests.
deps-programs:
	@scripts/install-deps --programas

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTEZMO_WERROR=$(WERROR) > /dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

programs: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target $(DEMO_ALVOS)

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# The whole suite again, built with AddressSanitizer and UBSan under build-sanitize/.
sanitize: deps
	@JOBS=$(JOBS) scripts/sanitize build-sanitize -DTEZMO_WERROR=$(WERROR)

demo: programs
	@scripts/demo $(BUILD_DIR)

# The programs stripped of their debugging symbols; folders already there
# keep their owner and mode. A PREFIX the service's unit hides from the
# server (under /tmp or /home) is refused before anything is built.
install:
	@scripts/check-prefix "$(PREFIX)"
	@scripts/install-deps --programas
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTEZMO_INSTALL_SCHEMAS="$(SCHEMAS)" > /dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target $(PROGRAMAS) $(ESQUEMAS)
	@cmake --install $(BUILD_DIR) --prefix "$(PREFIX)" --strip

# The Debian package of a production host (tezmo-nfe_VERSION_ARCH.deb in
# BUILD_DIR): the three programs, stripped, with the unit, the SQL, the
# schemas of SCHEMAS and the maintainer scripts of packaging/debian/.
package:
	@scripts/install-deps --pacote
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTEZMO_INSTALL_SCHEMAS="$(SCHEMAS)" > /dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target $(PROGRAMAS) $(ESQUEMAS)
	@cd $(BUILD_DIR) && cpack -G DEB

run: programs
	@scripts/run $(BUILD_DIR)

screenshots: build
	@scripts/screenshots $(BUILD_DIR)

docs-screenshots: build
	@scripts/docs-screenshots $(BUILD_DIR)

bench: build
	@scripts/bench-report $(BUILD_DIR)

clean:
	@rm -rf $(BUILD_DIR) build-sanitize
