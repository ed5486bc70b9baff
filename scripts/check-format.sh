#!/usr/bin/env bash
# Fails, naming each file, when a C++ file differs from what scripts/format.sh makes of it.
set -euo pipefail
cd "$(dirname "$0")/.."
bad=0
while IFS= read -r -d '' f; do
  if ! clang-format --dry-run -Werror "$f" >/dev/null 2>&1; then
    echo "not formatted: $f (run scripts/format.sh)" >&2
    bad=1
  fi
done < <(git ls-files -z '*.cpp' '*.h')
exit $bad
