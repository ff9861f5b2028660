#!/usr/bin/env bash
# Prints the output of scripts/run.sh that the README quotes: what the tool
# prints for samples/, run from the top of the tree. Exits 1 if there is none.
set -euo pipefail
readme="$(cd "$(dirname "$0")/.." && pwd)/README.md"
quoted=$(awk '/^Output of `scripts\/run.sh`:/ { found = 1; next }
              found && /^```text/ { inside = 1; next }
              inside && /^```/ { exit }
              inside { print }' "$readme")
if [ -z "$quoted" ]; then
    echo "the README quotes no output of scripts/run.sh" >&2
    exit 1
fi
printf '%s\n' "$quoted"
