#!/usr/bin/env bash
# The whole test suite: builds and runs every test under the release and the
# asan (AddressSanitizer + UndefinedBehaviorSanitizer) presets.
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
