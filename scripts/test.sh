#!/usr/bin/env bash
# The whole test suite: builds and runs every test under the release and the
# asan (AddressSanitizer + UndefinedBehaviorSanitizer) presets, then the
# further checks in scripts/checks/ (each a script that exits non-zero on
# failure), in name order.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
for preset in release asan; do
    echo "== $preset" >&2
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    ctest --preset "$preset" -j "$jobs"
done

shopt -s nullglob
for check in scripts/checks/*.sh; do
    echo "== $check" >&2
    start=$SECONDS
    bash "$check"
    echo "== $check passed in $((SECONDS - start)) s" >&2
done
