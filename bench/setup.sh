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
    liburing-dev           # bench_lower_bound --uring
    pkgconf
    gnuplot-nox            # the bar charts
    strace
    valgrind               # instructions per document (callgrind)
    linux-perf
    libbenchmark-dev
    python3
    awscli                 # the S3 row's `aws s3 cp - | exiftool -`
    python3-botocore       # the S3 row's verifying front
    nodejs                 # s3rver (npm)
)

exec bash "$(dirname "$0")/../scripts/setup.sh" "${packages[@]}"
