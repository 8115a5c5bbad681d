# Front door: `make example` builds the treeval command and runs it on a copy
# of examples/config.xml; `make test` builds everything and runs every test;
# `make install` installs the programs, libraries, headers and manual pages
# (under /usr/local, or PREFIX=DIR); `make package` makes the Debian packages
# in build-deb/packages. Each first installs missing build dependencies (as
# root) or says what is missing.
BUILD ?= build
WERROR ?= OFF
CMAKE_ARGS ?=
PREFIX ?=
# What `make install` installs, and nothing else is built for it.
SHIPPED = treeval absname trace xmlstore compressed_docs

.PHONY: all deps configure build example test install package clean

all: build

deps:
	@scripts/deps.sh

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DTREEVAL_WERROR=$(WERROR) $(CMAKE_ARGS)

build: configure
	cmake --build $(BUILD)

example: configure
	cmake --build $(BUILD) --target treeval
	examples/run-example.sh $(BUILD)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j2

install: configure
	cmake --build $(BUILD) --target $(SHIPPED)
	cmake --install $(BUILD) $(if $(PREFIX),--prefix $(PREFIX))

package: deps
	scripts/package.sh build-deb

clean:
	rm -rf $(BUILD) build-deb
