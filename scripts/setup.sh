#!/usr/bin/env bash
# Installs with apt-get what a fresh machine lacks for building and testing
# riffmeta; does nothing when it is all there. Given package names, installs
# those instead (the checks and the benchmarks name what they need beyond it).
set -euo pipefail

packages=("$@")
[ $# -gt 0 ] || packages=(
    cmake ninja-build g++ clang libclang-rt-14-dev binutils pkgconf
    libgtest-dev libbenchmark-dev
    nlohmann-json3-dev
    ffmpeg sox libimage-exiftool-perl mediainfo python3-mutagen kid3-cli
    libcurl4-openssl-dev nginx openssl python3
    liburing-dev
    valgrind
)

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
    [ "$status" = installed ] || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}" >&2
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
# Another install may hold the package locks: wait for it, up to 10 minutes.
$sudo apt-get update -qq -o DPkg::Lock::Timeout=600
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=600 "${missing[@]}" >/dev/null
