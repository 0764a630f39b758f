# The two everyday commands wrap CMake presets; each installs what is missing first.
#   make run    builds the program and starts it
#   make test   checks the formatting, builds and runs every test, plain and under ASan/UBSan,
#               the search pass's and end-to-end tests under TSan, each fuzzer a while, the Windows build's tests under Wine, and clang-tidy over
#               the sources of both builds
.PHONY: run test build deps bench microbench fuzz lint test-windows test-release dist format \
        format-check clean

FUZZ_SECONDS ?= 20
# The cross toolchain for dist/ostrevo.exe, and Wine to run the Windows tests.
WINDOWS_BUILD_PACKAGES = g++-mingw-w64-x86-64-posix libz-mingw-w64-dev
WINDOWS_TEST_PACKAGES = $(WINDOWS_BUILD_PACKAGES) wine wine64

deps:
	tools/install-deps.sh

build: deps
	cmake --preset release >/dev/null
	cmake --build --preset release

run: build
	./build/release/ostrevo

test: deps
	$(MAKE) format-check
	cmake --preset release
	cmake --build --preset release
	ctest --preset release
	$(MAKE) lint
	cmake --preset asan
	cmake --build --preset asan
	ctest --preset asan
	cmake --preset tsan
	cmake --build --preset tsan
	ctest --preset tsan
	$(MAKE) fuzz
	$(MAKE) test-windows
	$(MAKE) test-release

# The libFuzzer targets, each run FUZZ_SECONDS (make fuzz FUZZ_SECONDS=3600 for a long run).
fuzz: deps
	cmake --preset fuzz -DOSTREVO_FUZZ_SECONDS=$(FUZZ_SECONDS)
	cmake --build --preset fuzz
	ctest --preset fuzz

bench: build
	tools/install-deps.sh hyperfine ripgrep
	bench/run.sh

microbench: deps
	cmake -S . -B build/micro -G Ninja -DCMAKE_BUILD_TYPE=Release -DOSTREVO_MICROBENCH=ON -DOSTREVO_TESTS=OFF
	cmake --build build/micro --target text_bench crc32_bench xml_classify_bench
	./build/micro/text_bench --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
	./build/micro/crc32_bench --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
	./build/micro/xml_classify_bench --benchmark_repetitions=9 --benchmark_report_aggregates_only=true

# clang-tidy with the checks of .clang-tidy over the sources and tests the release build
# compiles, by its compile commands, then over those only the Windows build compiles, by the
# windows preset's (MinGW's target and headers); any finding fails. The Windows tests are only
# configured where Wine can run them, hence the test packages.
lint: deps
	tools/install-deps.sh clang-tidy $(WINDOWS_TEST_PACKAGES)
	cmake --preset release >/dev/null
	cmake --preset windows -DOSTREVO_TESTS=ON >/dev/null
	tools/lint.sh build/release
	tools/lint.sh build/windows build/release

# The Windows x86-64 build and its unit and end-to-end tests, run under Wine in a prefix of the
# build's own (build/windows/wineprefix).
test-windows: deps
	tools/install-deps.sh $(WINDOWS_TEST_PACKAGES)
	cmake --preset windows -DOSTREVO_TESTS=ON
	cmake --build --preset windows
	ctest --preset windows

# The Windows download: dist/ostrevo-VERSION-windows-x86_64.zip (the program and its
# instructions), dist/ostrevo.exe and dist/SHA256SUMS, cross-built with MinGW-w64.
dist: deps
	tools/install-deps.sh $(WINDOWS_BUILD_PACKAGES)
	cmake --preset windows -DOSTREVO_TESTS=OFF
	cmake --build --preset windows --target dist

# Two clean builds of the download in separate folders must give the same bytes; checks what
# the zip holds and that the program imports nothing Windows 7 lacks.
test-release: deps
	tools/install-deps.sh $(WINDOWS_BUILD_PACKAGES) unzip
	tests/release/check_release.py

format:
	tools/install-deps.sh clang-format
	clang-format -i $$(git ls-files '*.cpp' '*.h')

# Fails on any source or header that `make format` would change.
format-check:
	tools/install-deps.sh clang-format
	@files=$$(git ls-files '*.cpp' '*.h'); \
	  echo "format-check: clang-format on $$(echo "$$files" | wc -l) files"; \
	  clang-format --dry-run -Werror $$files

clean:
	rm -rf build dist
