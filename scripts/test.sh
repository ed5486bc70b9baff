#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: once in the
# normal Release build (where the test `package` also builds the Debian packages
# from build/, checks them with lintian and runs them unpacked), once with
# AddressSanitizer and UBSan on the core.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
bash scripts/check-format.sh

JOBS=${JOBS:-$(nproc)}

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DUPDATER_BUILD_GUI=ON -DUPDATER_SANITIZE=OFF
cmake --build build -j "$JOBS"
(cd build && ctest --output-on-failure -j "$JOBS" --timeout 600 --repeat until-pass:2)

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DUPDATER_SANITIZE=ON -DUPDATER_BUILD_GUI=OFF
cmake --build build-asan -j "$JOBS"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j "$JOBS" --timeout 600 --repeat until-pass:2 -LE no-sanitize)
