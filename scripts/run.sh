#!/usr/bin/env bash
# The main job: builds the module and lists the entry points it exports.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" >/dev/null
echo "build/release/lib/libriffmeta.so exports:"
nm -D --defined-only build/release/lib/libriffmeta.so | awk '{print "  " $NF}'
