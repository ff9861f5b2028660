#!/usr/bin/env bash
# Fails unless the shared library's dynamic symbol table defines exactly the
# symbols listed, one per line, in the expected-list file.
set -euo pipefail
library=$1
expected=$2
actual=$(nm -D --defined-only "$library" | awk '{print $NF}' | sort -u)
if ! diff <(sort -u "$expected") <(printf '%s\n' "$actual"); then
    echo "defined dynamic symbols of $library differ from $expected (< missing, > extra)" >&2
    exit 1
fi
echo "$(printf '%s\n' "$actual" | wc -l) entry points exported, no other symbol"
