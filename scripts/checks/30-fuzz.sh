#!/usr/bin/env bash
# Fuzzes the module for a bounded time (FUZZ_SECONDS, 120 by default) with a
# fixed seed, from the seed corpus alone; any crash, leak, hang or violated
# bound fails the check and leaves its input in build/fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/../.."
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if FUZZ_SEED=1 FUZZ_FRESH=1 bash scripts/fuzz.sh "${FUZZ_SECONDS:-120}" >"$log" 2>&1; then
    grep -E '^stat::|^Done ' "$log" >&2 || true
    exit 0
fi
tail -n 60 "$log" >&2
echo "30-fuzz: the fuzzer found a problem; its input is in build/fuzz/findings/" >&2
exit 1
