#!/usr/bin/env bash
# Fuzzes the module: builds the fuzz preset (clang, ASan, UBSan, libFuzzer),
# writes the seed corpus (the builder fixtures, the generated real files and
# the extra corpus of scripts/corpus.sh) and the dictionary, and runs the
# fuzz target.
#   scripts/fuzz.sh [SECONDS]   0 or nothing: until interrupted
# Environment:
#   FUZZ_JOBS=N      N fuzzing processes that go on after a finding (-fork=N)
#   FUZZ_SEED=N      libFuzzer's random seed (default: chosen by libFuzzer)
#   FUZZ_FRESH=1     start from the seeds alone, in a scratch corpus folder
#                    (otherwise build/fuzz/corpus grows from run to run)
# Findings land in build/fuzz/findings/; replay one with
#   build/fuzz/bin/riffmeta_fuzz_replay FILE
# and, once the module is fixed, add it to fuzz/regressions/.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/corpus.sh
seconds=${1:-0}
build=build/fuzz

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)" --target riffmeta_fuzz riffmeta_fuzz_seeds riffmeta_fuzz_replay \
    riffmeta_real_corpus

seeds=$build/seeds
rm -rf "$seeds"
extra_corpus fuzz.sh
"$build/bin/riffmeta_fuzz_seeds" "$seeds" "$build/riffmeta.dict" "$build/real-corpus" "${extra_corpus_dirs[@]}" >&2

if [ "${FUZZ_FRESH:-0}" = 1 ]; then
    corpus=$(mktemp -d "${TMPDIR:-/tmp}/riffmeta-fuzz.XXXXXX")
    trap 'rm -rf "$corpus"' EXIT
else
    corpus=$build/corpus
    mkdir -p "$corpus"
fi
mkdir -p "$build/findings"

flags=(-dict="$build/riffmeta.dict" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
       -artifact_prefix="$build/findings/")
[ "$seconds" != 0 ] && flags+=(-max_total_time="$seconds")
[ -n "${FUZZ_SEED:-}" ] && flags+=(-seed="$FUZZ_SEED")
[ -n "${FUZZ_JOBS:-}" ] && flags+=(-fork="$FUZZ_JOBS" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# The corpus folder comes first: libFuzzer adds what it finds there.
exec "$build/bin/riffmeta_fuzz" "${flags[@]}" "$corpus" "$seeds"
