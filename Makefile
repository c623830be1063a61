# The two everyday commands: `make demo` and `make test`.
.PHONY: all deps build demo test sanitize bench clean

all: build

deps:
	@./tools/install-deps.sh

build: deps
	cmake --preset default
	cmake --build --preset default -j$$(nproc)

demo: build
	./build/default/sim/k5sim -- ./build/default/examples/quickstart

test: build
	ctest --preset default

sanitize: deps
	cmake --preset sanitize
	cmake --build --preset sanitize -j$$(nproc)
	ctest --preset sanitize

bench: build
	./build/default/sim/k5sim -- ./build/default/bench/k5_bench

clean:
	rm -rf build
