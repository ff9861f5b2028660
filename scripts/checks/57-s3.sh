#!/usr/bin/env bash
# s3:// against a real object store on 127.0.0.1: s3rver from the npm
# registry (installed into each build tree, never globally) behind a front
# that checks every request's Signature V4 with Debian's botocore. The
# tool's cases (tests/s3/s3_store_test.py) under the release and the asan
# builds.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"

bash scripts/setup.sh python3 python3-botocore
for preset in release asan; do
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" --target riffmeta riffmeta_tool >/dev/null
    bash tests/s3/install_s3rver.sh "build/$preset"
    # Skipped (s3rver missing) counts as a failure here.
    out=$(ctest --preset "$preset" -R '^s3_store$' --output-on-failure) || { printf '%s\n' "$out" >&2; exit 1; }
    if ! printf '%s\n' "$out" | grep -q '100% tests passed, 0 tests failed out of 1$' ||
        printf '%s\n' "$out" | grep -q 'Skipped'; then
        printf '%s\n' "$out" >&2
        echo "57-s3: s3_store did not run under $preset" >&2
        exit 1
    fi
done
echo "57-s3: the store's cases pass under release and asan"
