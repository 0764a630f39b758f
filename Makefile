# The two everyday commands wrap CMake presets; each installs what is missing first.
#   make run    builds the program and starts it
#   make test   builds and runs every test, plain and under ASan/UBSan
.PHONY: run test build deps bench microbench format clean

deps:
	tools/install-deps.sh

build: deps
	cmake --preset release >/dev/null
	cmake --build --preset release

run: build
	./build/release/ostrevo

test: deps
	cmake --preset release
	cmake --build --preset release
	ctest --preset release
	cmake --preset asan
	cmake --build --preset asan
	ctest --preset asan

bench: build
	tools/install-deps.sh hyperfine ripgrep
	bench/run.sh

microbench: deps
	cmake -S . -B build/micro -G Ninja -DCMAKE_BUILD_TYPE=Release -DOSTREVO_MICROBENCH=ON -DOSTREVO_TESTS=OFF
	cmake --build build/micro --target text_bench
	./build/micro/text_bench --benchmark_repetitions=9 --benchmark_report_aggregates_only=true

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build dist
