#!/usr/bin/env bash
# The main job works as the README shows it: scripts/run.sh exits 0 and
# prints exactly the output that the README's main-job section quotes.
set -euo pipefail
cd "$(dirname "$0")/../.."
actual=$(bash scripts/run.sh)
quoted=$(bash scripts/readme_quote.sh) || { echo "10-main-job: no quote" >&2; exit 1; }
if [ "$actual" != "$quoted" ]; then
    echo "10-main-job: scripts/run.sh no longer prints what the README shows:" >&2
    diff <(printf '%s\n' "$quoted") <(printf '%s\n' "$actual") >&2 || true
    exit 1
fi
echo "10-main-job: scripts/run.sh prints the README's output ($(printf '%s\n' "$actual" | grep -c '^samples/') samples)"
