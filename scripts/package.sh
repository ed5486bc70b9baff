#!/usr/bin/env bash
# Builds the Debian packages updater and updater-resources-server from the Release build in
# build/ and writes them to build/packages/ (or OUTPUT_DIR). The file names go to standard output.
#   scripts/package.sh [--no-build] [OUTPUT_DIR]
# --no-build packages the programs build/ already holds (the test suite uses it).
set -euo pipefail
cd "$(dirname "$0")/.."

build=1
if [ "${1:-}" = "--no-build" ]; then
  build=0
  shift
fi
BUILD_DIR=${BUILD_DIR:-build}
OUTPUT_DIR=$(realpath -m "${1:-$BUILD_DIR/packages}")

if [ "$build" = 1 ]; then
  bash scripts/install-deps.sh
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DUPDATER_BUILD_GUI=ON -DUPDATER_SANITIZE=OFF >&2
  cmake --build "$BUILD_DIR" -j "${JOBS:-$(nproc)}" --target updater updater-cli resources-server package_data >&2
fi

mkdir -p "$OUTPUT_DIR"
rm -f "$OUTPUT_DIR"/*.deb
# cpack's working folder goes next to the packages, so that runs with different outputs never
# share one.
cpack --config "$BUILD_DIR/CPackConfig.cmake" -B "$OUTPUT_DIR/cpack" >&2
mv "$OUTPUT_DIR"/cpack/*.deb "$OUTPUT_DIR"/
rm -rf "$OUTPUT_DIR/cpack"
ls "$OUTPUT_DIR"/*.deb
