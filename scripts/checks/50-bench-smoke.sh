#!/usr/bin/env bash
# The benchmarks build, and a tiny comparison run completes: a dozen
# generated files through the lower bound, the module with a null host and
# riffmeta, and every microbenchmark once. Nothing is timed against a
# target and no peer is needed.
set -euo pipefail
cd "$(dirname "$0")/../.."

cmake --preset release >/dev/null
cmake --build --preset release --target bench_corpus_gen bench_lower_bound bench_nullhost bench_walk bench_reader \
    bench_http_reader riffmeta_tool riffmeta >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 bench/compare --quick --no-build --build build/release --corpus "$work/corpus"

# Reading over HTTP: nginx on 127.0.0.1, directly and through the delaying
# proxy, a few files, no peers (about 3 s).
python3 bench/remote --quick --build build/release
