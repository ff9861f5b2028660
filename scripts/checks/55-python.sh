#!/usr/bin/env bash
# The Python package (python/) with Debian's pytest, against the release
# build: equality with the tool over the samples, the build's real corpus,
# generated files and the extra corpus when present; file objects; threads;
# a Dask LocalCluster of four processes, one of them killed mid-job; pip
# into a fresh virtual environment, from the build and from fresh clones
# (after scripts/run.sh, and with nothing built: about 70 s of the check's
# time, the builds on JOBS cores). No tests collected is a failure. Then the
# smoke run of bench/python_bench.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"

# Debian's own interpreter and packages, whatever python3 comes first on PATH.
# The -whl packages are what pip's isolated build installs offline.
bash scripts/setup.sh python3 python3-pytest python3-pandas python3-distributed \
    python3-venv python3-pip python3-setuptools python3-wheel python3-setuptools-whl python3-wheel-whl \
    nginx-light openssl git util-linux python3-botocore
python=/usr/bin/python3

cmake --preset release >/dev/null
cmake --build --preset release --target riffmeta riffmeta_host_api riffmeta_tool bench_corpus_gen \
    riffmeta_real_corpus >/dev/null

# The s3:// tests' store: s3rver from the npm registry, into the build tree.
bash tests/s3/install_s3rver.sh build/release

source scripts/corpus.sh
extra_corpus 55-python
export RIFFMETA_EXTRA_CORPUS=${extra_corpus_dirs[0]:-}
export RIFFMETA_BUILD_DIR=$root/build/release PYTHONDONTWRITEBYTECODE=1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
"$python" -m pytest python/tests -q -p no:cacheprovider --basetemp "$work/pytest" || status=$?
if [ "$status" -eq 5 ]; then
    echo "55-python: pytest collected no tests" >&2
    exit 1
fi
[ "$status" -eq 0 ] || exit "$status"

# The Python benchmark still runs (200 files, once, no Dask; under a second).
"$python" bench/python_bench --quick --corpus "$work/bench" 2>&1 | tail -1
