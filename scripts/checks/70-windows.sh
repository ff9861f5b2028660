#!/usr/bin/env bash
# The module on Windows: cross-builds riffmeta.dll and nuvex.dll with
# mingw-w64 (the windows preset's toolchain), checks that the DLL exports
# exactly the entry points by their undecorated names and imports the heap
# from kernel32 and the option store from nuvex.dll only, runs the Windows
# test program under Wine, and compares every host IO call and SO routine
# call the DLL makes on the real files (the generated corpus and the extra
# one when there is one) with those of the Linux build.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/corpus.sh"
build=$root/build/packaging-windows
corpus=$build/real-corpus
linux=$root/build/packaging-install
work=$(mktemp -d)
export WINEPREFIX=$build/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
    # This prefix's wine server only, which would linger a few seconds.
    command -v wineserver >/dev/null && wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "70-windows: $*" >&2; exit 1; }
phase_start=$SECONDS
phase() { echo "70-windows: $1 in $((SECONDS - phase_start)) s" >&2; phase_start=$SECONDS; }

# The cross toolchain and Wine, from Debian, when the machine lacks them.
packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64 wine ffmpeg sox)
bash "$root/scripts/setup.sh" "${packages[@]}"
phase "setup"

# The cross build, with the toolchain file of the windows preset.
cmake --no-warn-unused-cli -S "$root" -B "$build" -G Ninja --toolchain "$root/cmake/toolchain-mingw64.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRIFFMETA_BUILD_BENCH=OFF -DRIFFMETA_BUILD_TESTS=ON >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
dll=$build/bin/riffmeta.dll
[ -f "$dll" ] && [ -f "$build/bin/nuvex.dll" ] || fail "no riffmeta.dll and nuvex.dll"
phase "cross build"

# A 64-bit DLL that exports exactly the entry points, by their plain names.
objdump=x86_64-w64-mingw32-objdump
"$objdump" -f "$dll" | grep -q 'file format pei-x86-64' || fail "riffmeta.dll is not a 64-bit PE image"
"$objdump" -p "$dll" > "$work/pe.txt"
sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' "$work/pe.txt" | sed -n 's/^\s*\[ *[0-9]*\] //p' | sort > "$work/exports.txt"
if ! diff <(sort "$root/interface/entry_points.txt") "$work/exports.txt"; then
    fail "the export table of riffmeta.dll differs from interface/entry_points.txt (< missing, > extra)"
fi
# Imports: the heap from kernel32, option 112 from nuvex.dll, the C runtime;
# no other DLL (libstdc++ and winpthread are linked in).
sed -n 's/^\s*DLL Name: //p' "$work/pe.txt" | sort > "$work/dlls.txt"
diff <(printf '%s\n' KERNEL32.dll msvcrt.dll nuvex.dll) "$work/dlls.txt" ||
    fail "riffmeta.dll imports other DLLs than KERNEL32, msvcrt and nuvex"
imports_of() { awk -v dll="$1" '/DLL Name:/ {on = ($3 == dll)} on && NF == 3 && $2 ~ /^[0-9]+$/ {print $3}' "$work/pe.txt"; }
imports_of KERNEL32.dll > "$work/kernel32.txt"
for routine in GetProcessHeap HeapAlloc HeapFree; do
    grep -qx "$routine" "$work/kernel32.txt" || fail "riffmeta.dll does not import $routine from KERNEL32.dll"
done
[ "$(imports_of nuvex.dll)" = UTGetGlobalOption ] || fail "riffmeta.dll does not import just UTGetGlobalOption from nuvex.dll"
echo "70-windows: riffmeta.dll exports $(wc -l < "$work/exports.txt") entry points, nothing else" >&2
phase "export and import tables"

# Installed, the DLLs go to bin/ and the import libraries to lib/.
cmake --install "$build" --prefix "$work/installed" >/dev/null
for file in bin/riffmeta.dll bin/nuvex.dll lib/libriffmeta.dll.a lib/libnuvex.dll.a include/riffmeta/riffmeta.h \
    lib/cmake/riffmeta/riffmetaConfig.cmake lib/pkgconfig/riffmeta.pc; do
    [ -f "$work/installed/$file" ] || fail "the Windows install lacks $file"
done
grep -q 'IMPORTED_IMPLIB "${PACKAGE_PREFIX_DIR}/lib/libriffmeta.dll.a"' "$work/installed/lib/cmake/riffmeta/riffmetaConfig.cmake" ||
    fail "the Windows package names no import library"

# Wine's first start makes its prefix; done apart, so that it is measured apart.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot -i >/dev/null 2>&1 || true
    phase "wine prefix"
fi

# The module's tests as a Windows program, under Wine.
(cd "$build/bin" && wine riffmeta_windows_tests.exe --corpus "$corpus") > "$work/windows-tests.txt" 2>&1 || {
    tr -d '\r' < "$work/windows-tests.txt" >&2
    fail "the Windows tests failed under Wine"
}
tr -d '\r' < "$work/windows-tests.txt" | tail -n 1 >&2
phase "tests under wine"

# The same calls on both platforms, file by file: the Linux module and the
# same test program built natively.
cmake -S "$root" -B "$linux" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DRIFFMETA_BUILD_TESTS=OFF -DRIFFMETA_BUILD_BENCH=OFF >/dev/null
cmake --build "$linux" --target riffmeta >/dev/null
native=$linux/riffmeta_windows_tests_native
g++ -std=c++20 -O1 -Wall -Wextra -o "$native" \
    -I"$root/tests/support" -I"$root/include" \
    "$root/tests/windows/windows_tests.cpp" "$root/tests/support/memory_io.cpp" \
    "$root/tests/support/recording_host.cpp" "$root/tests/support/document.cpp" \
    -L"$linux/lib" -Wl,-rpath,"$linux/lib" -lnuvex -ldl
"$native" --module "$linux/lib/libriffmeta.so" --corpus "$corpus" > "$work/native-tests.txt" 2>&1 || {
    cat "$work/native-tests.txt" >&2
    fail "the same tests failed natively"
}
echo "70-windows: natively: $(tail -n 1 "$work/native-tests.txt")" >&2
extra_corpus 70-windows
files=("$corpus"/*)
for dir in "${extra_corpus_dirs[@]}"; do files+=("$dir"/*); done
"$native" --module "$linux/lib/libriffmeta.so" --dump "${files[@]}" > "$work/linux.dump"
(cd "$build/bin" && wine riffmeta_windows_tests.exe --dump "${files[@]}") | tr -d '\r' > "$work/windows.dump"
[ "$(grep -c '^so ' "$work/linux.dump")" -gt 0 ] || fail "the dump holds no SO calls"
if ! diff "$work/linux.dump" "$work/windows.dump" > "$work/dump.diff"; then
    head -n 40 "$work/dump.diff" >&2
    fail "riffmeta.dll and libriffmeta.so make different calls on the corpus"
fi
echo "70-windows: ${#files[@]} real files, $(grep -c '^so ' "$work/linux.dump") SO calls and $(grep -c '^io ' "$work/linux.dump") IO calls alike on both" >&2
phase "comparison with the Linux build"
