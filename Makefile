# The two commands of the README: `make run` starts Penvik, `make test` runs every test.
JOBS ?= $(shell nproc)
# WERROR=ON makes every compiler warning an error, as CI builds.
WERROR ?= OFF
GEN := -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPENVIK_WERROR=$(WERROR)

.PHONY: run test test-shipped deps build build-test bench clean

deps:
	@bash scripts/install-deps

# The program, the libraries it loads and its data; the test programs are
# built by `make test` alone.
build: deps
	@cmake -S . -B build $(GEN) >/dev/null
	@cmake --build build -j $(JOBS) --target penvik pagrin

# Tests always build with the sanitizers, as CI does.
build-test: deps
	@cmake -S . -B build-test $(GEN) -DPENVIK_SANITIZE=ON >/dev/null
	@cmake --build build-test -j $(JOBS)

# GCC 12's sanitizer runtime takes a dynamic TLS block that happens to start
# 16 bytes into a page for one with glibc 2.19's header, and its leak check
# then reads the two words before it as a range and dies at exit ("Tracer
# caught signal 11") after a test that passed. Not watching __tls_get_addr
# avoids the guess; thread-locals with heap behind them are freed before the
# check runs.
test: build-test
	@cd build-test && QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1:intercept_tls_get_addr=0 \
	  ctest --output-on-failure -j $(JOBS)

# What ships, built as `make run` builds it (optimised, no sanitizers), and
# the tests that load its libraries as an outside caller does.
test-shipped: build
	@cmake --build build -j $(JOBS) --target pagrin_library_tests pagrin_calc_tests shipped_libraries_tests
	@cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) -L shipped

run: build
	@exec build/bin/penvik $(ARGS)

bench:
	@bash scripts/install-deps bench
	@cmake -S . -B build-bench $(GEN) -DCMAKE_BUILD_TYPE=Release -DPENVIK_BENCH=ON >/dev/null
	@cmake --build build-bench -j $(JOBS)
	@for b in build-bench/bin/bench_*; do [ -x "$$b" ] && "$$b"; done; true
	@bash bench/pagrin_compare.sh build-bench
	@bash bench/pagrin_photos.sh build-bench

clean:
	rm -rf build build-test build-bench
