#!/usr/bin/env bash
# Valgrind's memcheck over the release build: the riffmeta tool over the
# generated real corpus, the extra corpus when there is one and the bundled
# samples (serially and with workers), and the fuzz replay over the seed
# corpus (every builder fixture and real file in two setups).
# Any memcheck error or leak fails the check.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/corpus.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target riffmeta_tool riffmeta_fuzz_replay riffmeta_fuzz_seeds \
    riffmeta_real_corpus

memcheck=(valgrind --tool=memcheck --error-exitcode=99 --leak-check=full --show-leak-kinds=definite,indirect
          --errors-for-leak-kinds=definite,indirect --track-origins=yes --quiet
          --suppressions=scripts/checks/valgrind.supp)
extra_corpus 40-valgrind
corpora=(build/release/real-corpus "${extra_corpus_dirs[@]}")
inputs=("${corpora[@]}")
[ -d samples ] && inputs+=(samples)

status=0
for jobs in 1 4; do
    # riffmeta exits 1 when a file is not one it reads (RF64 files); only
    # memcheck's own code counts here.
    "${memcheck[@]}" build/release/bin/riffmeta -j "$jobs" "${inputs[@]}" >/dev/null || status=$?
    if [ "$status" -eq 99 ]; then echo "40-valgrind: memcheck errors in riffmeta -j $jobs" >&2; exit 1; fi
    status=0
done

seeds=$(mktemp -d)
trap 'rm -rf "$seeds"' EXIT
build/release/bin/riffmeta_fuzz_seeds "$seeds" "$seeds.dict" "${corpora[@]}" >/dev/null
rm -f "$seeds.dict"
"${memcheck[@]}" build/release/bin/riffmeta_fuzz_replay "$seeds" fuzz/regressions 2>/dev/null
echo "40-valgrind: memcheck found no error" >&2
