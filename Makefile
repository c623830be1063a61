# The two everyday commands: `make demo` and `make test`.
.PHONY: all deps build demo test sanitize bench fuzz clean

# Parallel jobs of the builds and the test runs: `make test JOBS=4`.
JOBS ?= $(shell nproc)

all: build

deps:
	@./tools/install-deps.sh

build: deps
	cmake --preset default
	cmake --build --preset default -j$(JOBS)

demo: build
	./build/default/sim/k5sim -- ./build/default/examples/quickstart
	./build/default/sim/k5sim -- java -Djava.library.path=build/default/bridge \
		-cp build/default/bridge/java/jplenox.jar:build/default/examples/quickstart_java.jar Quickstart

test: build
	ctest --preset default -j$(JOBS)

sanitize: deps
	cmake --preset sanitize
	cmake --build --preset sanitize -j$(JOBS)
	ctest --preset sanitize -j$(JOBS)

# Each benchmark five times, in random order, so that each ratio is of
# medians taken under the same drift of the machine's load.
BENCH_FLAGS ?= --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
	--benchmark_display_aggregates_only=true
bench: build
	./build/default/sim/k5sim -- ./build/default/bench/k5_bench $(BENCH_FLAGS)

# Every fuzzer for FUZZ_SECONDS over its seed corpus in fuzz/corpus/.
FUZZ_SECONDS ?= 60
fuzz:
	@./tools/install-deps.sh fuzz
	cmake --preset fuzz
	cmake --build --preset fuzz -j$(JOBS)
	./fuzz/run.sh build/fuzz $(FUZZ_SECONDS)

clean:
	rm -rf build
