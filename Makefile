# Brivna: `make run` and `make test` are all you need.
JOBS ?= $(shell nproc)
CMAKE_COMMON = -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON

.PHONY: all deps build run test bench fuzz clean

all: build

deps:
	@scripts/install-deps

build/build.ninja:
	cmake -S . -B build $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIVNA_TESTS=OFF

build: deps build/build.ninja
	cmake --build build -j $(JOBS)

run: build
	@scripts/run-start-page build/brivna

build-test/build.ninja:
	cmake -S . -B build-test $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Debug -DBRIVNA_SANITIZE=ON

test: deps build-test/build.ninja build-fuzz/build.ninja
	cmake --build build-test -j $(JOBS)
	cmake --build build-fuzz -j $(JOBS)
	scripts/run-tests build-test build-fuzz

build-bench/build.ninja:
	cmake -S . -B build-bench $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Release -DBRIVNA_BENCH=ON -DBRIVNA_TESTS=OFF -DBRIVNA_GUI=OFF

bench: deps build-bench/build.ninja
	cmake --build build-bench -j $(JOBS)
	build-bench/brivna_bench

build-fuzz/build.ninja:
	cmake -S . -B build-fuzz $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DBRIVNA_FUZZ=ON -DBRIVNA_TESTS=OFF -DBRIVNA_GUI=OFF

fuzz: deps build-fuzz/build.ninja
	cmake --build build-fuzz -j $(JOBS)
	@echo "fuzz targets are in build-fuzz/; run one with: build-fuzz/url_fuzz fuzz/corpus/url"

clean:
	rm -rf build build-test build-bench build-fuzz
