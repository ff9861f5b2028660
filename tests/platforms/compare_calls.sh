#!/usr/bin/env bash
# Compares every host IO call and SO routine call of another platform's
# module with those of the native build, document by document:
#   tests/platforms/compare_calls.sh LABEL RUNNER... DUMP_PROGRAM
# RUNNER is how the other platform's program starts here (wine, or
# qemu-s390x-static -L /usr/s390x-linux-gnu). Both dumps read the builder
# fixtures, the samples, the real files that the native build wrote
# (build/release/real-corpus) and the extra corpus (scripts/corpus.sh) when
# there is one. The native build is the release preset's.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/corpus.sh"
label=${1:?usage: compare_calls.sh LABEL RUNNER... DUMP_PROGRAM}
shift
[ $# -ge 1 ] || { echo "usage: compare_calls.sh LABEL RUNNER... DUMP_PROGRAM" >&2; exit 2; }
native=$root/build/release/bin/riffmeta_call_dump
[ -x "$native" ] || { echo "compare_calls: no native $native (build the release preset)" >&2; exit 1; }

real=$root/build/release/real-corpus
[ -d "$real" ] || { echo "compare_calls: no $real (build the release preset)" >&2; exit 1; }
extra_corpus "compare_calls: $label"
inputs=(--fixtures "$root/samples" "$real" "${extra_corpus_dirs[@]}")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$native" "${inputs[@]}" > "$work/native.dump"
"$@" "${inputs[@]}" > "$work/other.dump"
runs=$(grep -c '^== ' "$work/native.dump")
so=$(grep -c '^so ' "$work/native.dump")
io=$(grep -c '^io ' "$work/native.dump")
[ "$so" -gt 0 ] && [ "$io" -gt 0 ] || { echo "compare_calls: the native dump holds no calls" >&2; exit 1; }
if ! diff "$work/native.dump" "$work/other.dump" > "$work/dump.diff"; then
    head -n 40 "$work/dump.diff" >&2
    echo "compare_calls: $label makes other calls than the native module (< native, > $label)" >&2
    exit 1
fi
echo "compare_calls: $label: $runs runs (each document in 3 setups), $so SO calls and $io IO calls alike" >&2
