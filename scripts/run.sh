#!/usr/bin/env bash
# The main job: builds the release preset and prints the metadata of the
# bundled samples with riffmeta, or of the files and folders given:
#   scripts/run.sh                      the samples in samples/
#   scripts/run.sh ~/Music clip.avi     your own files (directories are walked)
#   scripts/run.sh --jsonl ~/Videos     any riffmeta option passes through
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"
cmake --preset release -S "$root" >/dev/null
cmake --build "$root/build/release" -j "$(nproc)" --target riffmeta_tool >/dev/null
tool="$root/build/release/bin/riffmeta"
if [ $# -eq 0 ]; then
    cd "$root"
    exec "$tool" samples
fi
exec "$tool" "$@"
