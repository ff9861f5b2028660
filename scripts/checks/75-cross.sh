#!/usr/bin/env bash
# The module on big-endian and on ARM Linux: builds the linux-s390x and
# linux-aarch64 presets with Debian's cross compilers, runs their unit,
# module and hardening tests under qemu-user (started directly with the
# target's library folder: the kernel may have no binfmt entry for them),
# and compares every host IO call and SO routine call of each module with
# those of the native build. Installs the cross compilers, qemu-user and
# GoogleTest's sources when the machine lacks them.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
jobs=${JOBS:-$(nproc)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "75-cross: $*" >&2; exit 1; }
phase_start=$SECONDS
phase() { echo "75-cross: $1 in $((SECONDS - phase_start)) s" >&2; phase_start=$SECONDS; }

bash "$root/scripts/setup.sh" libgtest-dev ffmpeg sox qemu-user-static g++-s390x-linux-gnu g++-aarch64-linux-gnu
phase "setup"

# The native module and call dump that the others are compared with.
cmake --preset release -S "$root" >/dev/null
cmake --build "$root/build/release" -j "$jobs" --target riffmeta riffmeta_call_dump riffmeta_real_corpus >/dev/null
phase "native build"

# check_preset PRESET TRIPLE QEMU MACHINE BYTE_ORDER
check_preset() {
    local preset=$1 triple=$2 qemu=$3 machine=$4 order=$5
    local build=$root/build/$preset
    cmake --preset "$preset" -S "$root" >/dev/null
    cmake --build "$build" -j "$jobs" >/dev/null
    phase "$preset: cross build"

    # The module where every preset puts it, for the machine asked for.
    local module=$build/lib/libriffmeta.so
    [ -f "$module" ] || fail "$preset: no $module"
    readelf -h "$module" > "$work/elf.txt"
    grep -q "Machine: *$machine" "$work/elf.txt" || fail "$preset: libriffmeta.so is not for $machine"
    grep -q "Data: .*$order endian" "$work/elf.txt" || fail "$preset: libriffmeta.so is not $order-endian"

    if ! (cd "$root" && ctest --preset "$preset" -V) > "$work/ctest.txt" 2>&1; then
        tail -n 60 "$work/ctest.txt" >&2
        fail "$preset: tests failed under qemu-user"
    fi
    echo "75-cross: $preset ($machine, $order-endian) under $qemu:" \
        "$(sed -n 's/^[0-9]*: \(\[  PASSED  \].*\)/\1/p' "$work/ctest.txt" | paste -sd ' ')" \
        "($(grep -o '[0-9]*% tests passed.*' "$work/ctest.txt"))" >&2
    phase "$preset: tests under qemu-user"

    bash "$root/tests/platforms/compare_calls.sh" "$preset" "$qemu" -L "/usr/$triple" "$build/bin/riffmeta_call_dump"
    phase "$preset: comparison with the native build"
}

check_preset linux-s390x s390x-linux-gnu qemu-s390x-static "IBM S/390" big
check_preset linux-aarch64 aarch64-linux-gnu qemu-aarch64-static AArch64 little
