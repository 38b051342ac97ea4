# The two commands of the README: `make run` starts Penvik, `make test` runs every test.
JOBS ?= $(shell nproc)
GEN := -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: run test deps build build-test bench clean

deps:
	@bash scripts/install-deps

build: deps
	@cmake -S . -B build $(GEN) >/dev/null
	@cmake --build build -j $(JOBS)

# Tests always build with the sanitizers, as CI does.
build-test: deps
	@cmake -S . -B build-test $(GEN) -DPENVIK_SANITIZE=ON >/dev/null
	@cmake --build build-test -j $(JOBS)

test: build-test
	@cd build-test && QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1 \
	  ctest --output-on-failure -j $(JOBS)

run: build
	@if [ -x build/bin/penvik ]; then exec build/bin/penvik $(ARGS); \
	else echo "Penvik: the program is not built yet; the libraries and tests are."; fi

bench:
	@bash scripts/install-deps bench
	@cmake -S . -B build-bench $(GEN) -DCMAKE_BUILD_TYPE=Release -DPENVIK_BENCH=ON >/dev/null
	@cmake --build build-bench -j $(JOBS)
	@for b in build-bench/bin/bench_*; do [ -x "$$b" ] && "$$b"; done; true
	@bash bench/pagrin_compare.sh build-bench

clean:
	rm -rf build build-test build-bench
