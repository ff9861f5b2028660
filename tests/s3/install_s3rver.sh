#!/usr/bin/env bash
# Installs s3rver (a small S3 server written for tests) from the npm
# registry into BUILD_DIR/s3rver, with Debian's nodejs and npm; nothing is
# installed globally. Does nothing when that version is there.
set -euo pipefail
build=${1:?usage: install_s3rver.sh BUILD_DIR}
version=3.7.1
root=$(cd "$(dirname "$0")/../.." && pwd)
command -v node >/dev/null && command -v npm >/dev/null || bash "$root/scripts/setup.sh" nodejs npm
installed="$build/s3rver/node_modules/s3rver/package.json"
if [ -f "$installed" ] && grep -q "\"version\": \"$version\"" "$installed"; then
    exit 0
fi
mkdir -p "$build/s3rver"
timeout 300 npm install --prefix "$build/s3rver" --no-audit --no-fund --no-save --loglevel=error "s3rver@$version" >/dev/null
[ -f "$installed" ] || { echo "install_s3rver: s3rver was not installed" >&2; exit 1; }
