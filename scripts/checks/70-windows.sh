#!/usr/bin/env bash
# The module on 64- and 32-bit Windows: builds the windows and windows-x86
# presets (mingw-w64), checks that each riffmeta.dll exports exactly the
# entry points by their undecorated names, imports the heap from kernel32 and
# the option store from nuvex.dll only, and installs; runs the module tests
# (GoogleTest) under Wine, and compares every host IO call and SO routine
# call each DLL makes with those of the Linux build. Installs mingw-w64,
# Wine and 32-bit Wine (the i386 architecture) when the machine lacks them.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
jobs=${JOBS:-$(nproc)}
work=$(mktemp -d)
export WINEPREFIX=$root/build/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
    # This prefix's wine server only, which would linger a few seconds.
    command -v wineserver >/dev/null && wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "70-windows: $*" >&2; exit 1; }
phase_start=$SECONDS
phase() { echo "70-windows: $1 in $((SECONDS - phase_start)) s" >&2; phase_start=$SECONDS; }

# The cross toolchains, GoogleTest's sources and Wine, 32-bit Wine from the
# i386 architecture.
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
dpkg --print-foreign-architectures | grep -qx i386 || $sudo dpkg --add-architecture i386
bash "$root/scripts/setup.sh" libgtest-dev ffmpeg sox wine wine64 wine32:i386 \
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 \
    g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686
phase "setup"

# The native module and call dump that the DLLs are compared with.
cmake --preset release -S "$root" >/dev/null
cmake --build "$root/build/release" -j "$jobs" --target riffmeta riffmeta_call_dump riffmeta_real_corpus >/dev/null
phase "native build"

# Wine's first start makes its prefix; done apart, so that it is measured apart.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot -i >/dev/null 2>&1 || true
    phase "wine prefix"
fi

# check_preset PRESET TRIPLE PE_FORMAT
check_preset() {
    local preset=$1 triple=$2 format=$3
    local build=$root/build/$preset dll=$root/build/$preset/bin/riffmeta.dll
    cmake --preset "$preset" -S "$root" >/dev/null
    cmake --build "$build" -j "$jobs" >/dev/null
    [ -f "$dll" ] && [ -f "$build/bin/nuvex.dll" ] || fail "$preset: no riffmeta.dll and nuvex.dll"
    phase "$preset: cross build"

    # The DLL for its machine, exporting exactly the entry points by name.
    "$triple-objdump" -f "$dll" | grep -q "file format $format" || fail "$preset: riffmeta.dll is not $format"
    "$triple-objdump" -p "$dll" > "$work/pe.txt"
    sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' "$work/pe.txt" | sed -n 's/^\s*\[ *[0-9]*\] //p' | sort > "$work/exports.txt"
    if ! diff <(sort "$root/interface/entry_points.txt") "$work/exports.txt"; then
        fail "$preset: the export table of riffmeta.dll differs from interface/entry_points.txt (< missing, > extra)"
    fi
    # Imports: the heap from kernel32, option 112 from nuvex.dll, the C
    # runtime; no other DLL (libstdc++ and winpthread are linked in).
    sed -n 's/^\s*DLL Name: //p' "$work/pe.txt" | sort > "$work/dlls.txt"
    diff <(printf '%s\n' KERNEL32.dll msvcrt.dll nuvex.dll) "$work/dlls.txt" ||
        fail "$preset: riffmeta.dll imports other DLLs than KERNEL32, msvcrt and nuvex"
    imports_of() { awk -v dll="$1" '/DLL Name:/ {on = ($3 == dll)} on && NF == 3 && $2 ~ /^[0-9]+$/ {print $3}' "$work/pe.txt"; }
    imports_of KERNEL32.dll > "$work/kernel32.txt"
    for routine in GetProcessHeap HeapAlloc HeapFree; do
        grep -qx "$routine" "$work/kernel32.txt" || fail "$preset: riffmeta.dll does not import $routine from KERNEL32.dll"
    done
    [ "$(imports_of nuvex.dll)" = UTGetGlobalOption ] || fail "$preset: riffmeta.dll does not import just UTGetGlobalOption from nuvex.dll"
    echo "70-windows: $preset: riffmeta.dll ($format) exports the $(wc -l < "$work/exports.txt") entry points, nothing else" >&2

    # Installed, the DLLs go to bin/ and the import libraries to lib/.
    rm -rf "$work/installed"
    cmake --install "$build" --prefix "$work/installed" >/dev/null
    for file in bin/riffmeta.dll bin/nuvex.dll lib/libriffmeta.dll.a lib/libnuvex.dll.a include/riffmeta/riffmeta.h \
        lib/cmake/riffmeta/riffmetaConfig.cmake lib/pkgconfig/riffmeta.pc; do
        [ -f "$work/installed/$file" ] || fail "$preset: the Windows install lacks $file"
    done
    grep -q 'IMPORTED_IMPLIB "${PACKAGE_PREFIX_DIR}/lib/libriffmeta.dll.a"' "$work/installed/lib/cmake/riffmeta/riffmetaConfig.cmake" ||
        fail "$preset: the Windows package names no import library"
    phase "$preset: export, import and install"

    # The module tests under Wine, through the preset's ctest.
    if ! (cd "$root" && ctest --preset "$preset" -V) > "$work/ctest.txt" 2>&1; then
        tr -d '\r' < "$work/ctest.txt" | tail -n 60 >&2
        fail "$preset: the module tests failed under Wine"
    fi
    echo "70-windows: $preset under Wine: $(tr -d '\r' < "$work/ctest.txt" | sed -n 's/^[0-9]*: \(\[  PASSED  \].*\)/\1/p' | paste -sd ' ')" \
        "($(grep -o '[0-9]*% tests passed.*' "$work/ctest.txt"))" >&2
    phase "$preset: tests under wine"

    bash "$root/tests/platforms/compare_calls.sh" "$preset" wine "$build/bin/riffmeta_call_dump.exe"
    phase "$preset: comparison with the Linux build"
}

check_preset windows x86_64-w64-mingw32 pei-x86-64
check_preset windows-x86 i686-w64-mingw32 pei-i386
