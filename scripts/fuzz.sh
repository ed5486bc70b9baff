#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz in build-fuzz/ (clang, AddressSanitizer and UBSan)
# and runs each for SECONDS (default 60), starting from its seed corpus.
#
#   scripts/fuzz.sh [TARGET|all] [SECONDS]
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

CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DUPDATER_FUZZ=ON -DUPDATER_BUILD_TESTS=OFF -DUPDATER_BUILD_GUI=OFF >/dev/null
cmake --build "$BUILD" -j "$JOBS" --target "${selected[@]/#/fuzz_}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
failed=0
for target in "${selected[@]}"; do
  corpus="$BUILD/corpus/$target"
  artifacts="$BUILD/crashes/$target/"
  mkdir -p "$corpus" "$artifacts"
  dict=()
  if [ -f "tests/fuzz/dict/$target.dict" ]; then dict=(-dict="tests/fuzz/dict/$target.dict"); fi
  log="$BUILD/fuzz-$target.log"
  echo "fuzz $target: ${SECONDS_EACH}s" >&2
  # New entries go to the first corpus folder (the build's own); the seeds are read only.
  if "$BUILD/tests/fuzz/fuzz_$target" "$corpus" "tests/fuzz/corpus/$target" "${dict[@]}" \
      -max_total_time="$SECONDS_EACH" -timeout=30 -rss_limit_mb=4096 -max_len=16384 \
      -artifact_prefix="$artifacts" -print_final_stats=1 >"$log" 2>&1; then
    stats=$(grep -E '^(#[0-9]+\s+DONE|stat::number_of_executed_units|stat::average_exec_per_sec|stat::peak_rss_mb)' "$log" \
      | tr '\n' ' ')
    echo "fuzz $target: ok  $stats" >&2
  else
    failed=1
    crash=$(grep -o "Test unit written to .*" "$log" | tail -1 | sed 's/Test unit written to //')
    tail -n 60 "$log" >&2
    echo "fuzz $target: FAILED, crashing input: ${crash:-(none written; see $log)}" >&2
  fi
done
exit $failed
