#!/usr/bin/env bash
# Installs what the comparison run (bench/compare) needs beyond the build:
# the peer readers, the development packages of the in-process peer
# programs, and the tools for the chart, system-call counts and profiles.
# The test suite needs none of these, so scripts/setup.sh leaves them out.
# Does nothing when it is all there.
set -euo pipefail

packages=(
    libimage-exiftool-perl # exiftool
    mediainfo
    ffmpeg                 # ffprobe
    libtag1-dev            # bench_peer_taglib
    libsndfile1-dev        # bench_peer_sndfile
    pkgconf
    gnuplot-nox            # the bar charts
    strace
    valgrind               # instructions per document (callgrind)
    linux-perf
    libbenchmark-dev
    python3
)

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
    [ "$status" = installed ] || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "bench/setup.sh: installing ${missing[*]}" >&2
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
