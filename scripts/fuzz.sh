#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz in build-fuzz/ (clang, AddressSanitizer and UBSan)
# and runs each for SECONDS (default 60), starting from its seed corpus, JOBS targets at a time.
#
#   scripts/fuzz.sh [TARGET|all] [SECONDS]
#
# FUZZ_BUILD_DIR names another build folder; one already configured with UPDATER_FUZZ=ON (the
# test command's sanitizer build) is used as it is, so the core is compiled once for both.
#
# New corpus entries stay in build-fuzz/corpus/TARGET; the seeds in tests/fuzz/corpus are only
# read. A target that crashes (or breaks one of its invariants) stops the script with a non-zero
# exit code and the path of the crashing input; copy it into the seed corpus as a regression.
set -euo pipefail
cd "$(dirname "$0")/.."

TARGETS=(description scanner registry pe confirm zip download minisign)
WHICH=${1:-all}
SECONDS_EACH=${2:-60}
BUILD=${FUZZ_BUILD_DIR:-build-fuzz}
JOBS=${JOBS:-$(nproc)}

if [ "$WHICH" = all ]; then
  selected=("${TARGETS[@]}")
else
  case " ${TARGETS[*]} " in
    *" $WHICH "*) selected=("$WHICH") ;;
    *) echo "usage: scripts/fuzz.sh [all|${TARGETS[*]// /|}] [SECONDS]" >&2; exit 2 ;;
  esac
fi

if ! grep -q '^UPDATER_FUZZ:BOOL=ON$' "$BUILD/CMakeCache.txt" 2>/dev/null; then
  CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DUPDATER_FUZZ=ON -DUPDATER_BUILD_TESTS=OFF -DUPDATER_BUILD_GUI=OFF >/dev/null
fi
cmake --build "$BUILD" -j "$JOBS" --target "${selected[@]/#/fuzz_}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Runs one target; its exit code says whether it held.
fuzz_one() {
  local target=$1
  local corpus="$BUILD/corpus/$target"
  local artifacts="$BUILD/crashes/$target/"
  mkdir -p "$corpus" "$artifacts"
  local dict=()
  if [ -f "tests/fuzz/dict/$target.dict" ]; then dict=(-dict="tests/fuzz/dict/$target.dict"); fi
  local log="$BUILD/fuzz-$target.log"
  echo "fuzz $target: ${SECONDS_EACH}s" >&2
  # New entries go to the first corpus folder (the build's own); the seeds are read only.
  if "$BUILD/tests/fuzz/fuzz_$target" "$corpus" "tests/fuzz/corpus/$target" "${dict[@]}" \
      -max_total_time="$SECONDS_EACH" -timeout=30 -rss_limit_mb=4096 -max_len=16384 \
      -artifact_prefix="$artifacts" -print_final_stats=1 >"$log" 2>&1; then
    local stats
    stats=$(grep -E '^(#[0-9]+\s+DONE|stat::number_of_executed_units|stat::average_exec_per_sec|stat::peak_rss_mb)' "$log" \
      | tr '\n' ' ')
    echo "fuzz $target: ok  $stats" >&2
  else
    local crash
    crash=$(grep -o "Test unit written to .*" "$log" | tail -1 | sed 's/Test unit written to //')
    tail -n 60 "$log" >&2
    echo "fuzz $target: FAILED, crashing input: ${crash:-(none written; see $log)}" >&2
    return 1
  fi
}

failed=0
running=()
for target in "${selected[@]}"; do
  fuzz_one "$target" &
  running+=($!)
  if [ "${#running[@]}" -ge "$JOBS" ]; then
    wait "${running[0]}" || failed=1
    running=("${running[@]:1}")
  fi
done
for pid in "${running[@]}"; do
  wait "$pid" || failed=1
done
exit $failed
