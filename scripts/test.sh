#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: once in the
# normal Release build (where the test `package` also builds the Debian packages
# from build/, checks them with lintian and runs them unpacked), once with
# AddressSanitizer and UBSan on the core (clang; the same build holds the libFuzzer
# targets, each then fuzzed for a short time), once with ThreadSanitizer on the core.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
bash scripts/check-format.sh

# The tests talk to their own servers on loopback; a proxy from the caller's environment (which
# the package installation above may need) would sit between them.
unset http_proxy https_proxy HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY

JOBS=${JOBS:-$(nproc)}

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DUPDATER_BUILD_GUI=ON -DUPDATER_SANITIZE=OFF
cmake --build build -j "$JOBS"
(cd build && ctest --output-on-failure -j "$JOBS" --timeout 600)

CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DUPDATER_SANITIZE=ON \
  -DUPDATER_FUZZ=ON -DUPDATER_BUILD_GUI=OFF
cmake --build build-asan -j "$JOBS"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j "$JOBS" --timeout 600 -LE no-sanitize)

# Every fuzz target for a short time, from its seed corpus, in the build above.
FUZZ_BUILD_DIR=build-asan bash scripts/fuzz.sh all "${FUZZ_SECONDS:-20}"

# Tests labelled no-tsan cannot run under ThreadSanitizer (the label says why, in their CMakeLists).
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DUPDATER_SANITIZE=thread -DUPDATER_BUILD_GUI=OFF
cmake --build build-tsan -j "$JOBS"
(cd build-tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/../tests/tsan.supp" \
  ctest --output-on-failure -j "$JOBS" --timeout 600 -LE 'no-sanitize|no-tsan')
