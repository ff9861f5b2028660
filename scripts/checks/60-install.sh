#!/usr/bin/env bash
# Installs riffmeta into a temporary prefix, moves the installed tree
# elsewhere (it must not care where it lives), then builds two hosts against
# the installed files only, one with find_package and one with pkg-config,
# and has each load the module by path and read a real file (one of
# tests/corpus/make_real.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$root/build/packaging-install
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Real files to read, written by ffmpeg and sox (this build has no tests).
corpus=$work/real-corpus
bash "$root/tests/corpus/make_real.sh" "$corpus"

fail() { echo "60-install: $*" >&2; exit 1; }

# The consumers' tools, from Debian, when the machine lacks them.
packages=(make pkgconf man-db binutils ffmpeg sox)
bash "$root/scripts/setup.sh" "${packages[@]}"

version=$(sed -n 's/^project(riffmeta VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
[ -n "$version" ] || fail "no project version in CMakeLists.txt"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DRIFFMETA_BUILD_TESTS=OFF -DRIFFMETA_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}" >/dev/null
cmake --install "$build" --prefix "$work/staged" >/dev/null
mv "$work/staged" "$work/prefix"
prefix=$work/prefix

# The installed tree.
expected=(
    bin/riffmeta
    include/riffmeta/riffmeta.h include/riffmeta/host_io.h include/riffmeta/so_routines.h include/riffmeta/nuvex.h
    lib/libriffmeta.so "lib/libriffmeta.so.${version%%.*}" "lib/libriffmeta.so.$version"
    lib/libnuvex.so "lib/libnuvex.so.${version%%.*}" "lib/libnuvex.so.$version"
    lib/libprocheap.so "lib/libprocheap.so.${version%%.*}" "lib/libprocheap.so.$version"
    include/riffmeta/riffmeta_host.h
    lib/libriffmeta_host.so "lib/libriffmeta_host.so.${version%%.*}" "lib/libriffmeta_host.so.$version"
    lib/cmake/riffmeta/riffmetaConfig.cmake lib/cmake/riffmeta/riffmetaConfigVersion.cmake
    lib/pkgconfig/riffmeta.pc lib/pkgconfig/riffmeta-host.pc
    share/man/man1/riffmeta.1 share/man/man5/riffmeta-json.5
)
for file in "${expected[@]}"; do
    [ -e "$prefix/$file" ] || fail "not installed: $file"
done
(cd "$prefix" && find . -type f -o -type l | sort | sed 's|^\./|  |') >&2

# Each library has a SONAME of its major version, and is linked by it.
for library in libriffmeta libnuvex libprocheap libriffmeta_host; do
    soname=$(readelf -d "$prefix/lib/$library.so.$version" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
    [ "$soname" = "$library.so.${version%%.*}" ] || fail "the SONAME of $library is '$soname'"
done
needed=$(readelf -d "$prefix/lib/libriffmeta.so.$version" "$prefix/bin/riffmeta" |
    sed -n 's/.*(NEEDED).*\[\(lib\(nuvex\|procheap\)[^]]*\)\]/\1/p' | sort -u | tr '\n' ' ')
[ "$needed" = "libnuvex.so.${version%%.*} libprocheap.so.${version%%.*} " ] ||
    fail "the module and the tool need '$needed', not the platform libraries by SONAME"
# Every runpath relative to the binary: none into the build, none empty or
# relative to the working folder (which the loader would search), in the
# installed tree and in the build tree it came from.
for binary in "$prefix/bin/riffmeta" "$prefix/lib/libriffmeta.so.$version" "$prefix/lib/libriffmeta_host.so.$version"; do
    runpath=$(readelf -d "$binary" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
    [[ $runpath == *'$ORIGIN'* ]] || fail "$binary has no \$ORIGIN runpath: '$runpath'"
done
bash "$root/tests/check_runpaths.sh" --no-absolute "$prefix" >"$work/runpaths.txt" ||
    { cat "$work/runpaths.txt" >&2; fail "an installed runpath can name the working folder or an absolute folder"; }
bash "$root/tests/check_runpaths.sh" "$build/bin" "$build/lib" >"$work/runpaths.txt" ||
    { cat "$work/runpaths.txt" >&2; fail "a runpath of the build tree can name the working folder"; }
if grep -rlF "$root" "$prefix/lib/cmake" "$prefix/lib/pkgconfig" >/dev/null; then
    fail "package files name the source or build tree"
fi

# The tool from the moved tree: its version and the module's build date.
"$prefix/bin/riffmeta" --version > "$work/version.txt" || fail "riffmeta --version failed"
grep -qx "riffmeta $version" "$work/version.txt" || fail "--version does not say $version: $(cat "$work/version.txt")"
grep -q "^module: $prefix/lib/libriffmeta.so" "$work/version.txt" || fail "the tool did not load the installed module"
grep -Eq '^module built: [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}$' "$work/version.txt" ||
    fail "no build date and time in --version"
"$prefix/bin/riffmeta" "$corpus/ffmpeg-named-streams.avi" | grep -q 'stream_name: Audio track' ||
    fail "the installed tool did not read a stream name"
for page in man1/riffmeta.1 man5/riffmeta-json.5; do
    man --warnings -l "$prefix/share/man/$page" 2>&1 >/dev/null | grep . && fail "man page warnings in $page"
done
# The man page keeps up with --help: every option there is described.
MANWIDTH=200 man -l "$prefix/share/man/man1/riffmeta.1" 2>/dev/null | sed 's/\x08.//g' > "$work/man.txt"
for option in $("$prefix/bin/riffmeta" --help | grep -oE '(^| )--?[a-zA-Z][a-z-]*' | sort -u); do
    grep -qe "$option" "$work/man.txt" || fail "the man page does not describe $option"
done

# Consumer 1: find_package(riffmeta), imported targets.
cmake -S "$root/tests/install/find_package" -B "$work/find_package" -G Ninja \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >/dev/null
cmake --build "$work/find_package" >/dev/null
module=$(cat "$work/find_package/module_path.txt")
[[ $module == "$prefix/lib/libriffmeta.so.$version" ]] || fail "riffmeta::riffmeta points at $module"
[ "$(cat "$work/find_package/tool_path.txt")" = "$prefix/bin/riffmeta" ] || fail "riffmeta::tool is not the installed tool"
"$work/find_package/host" "$module" "$corpus/ffmpeg-named-streams.avi" 187 Clip > "$work/fp.txt" ||
    { cat "$work/fp.txt" >&2; fail "find_package host"; }
# The C interface's program, linked to riffmeta::host, finds the module
# installed beside the library by itself.
"$work/find_package/host_api" "$corpus/ffmpeg-named-streams.avi" > "$work/fp_api.txt" ||
    { cat "$work/fp_api.txt" >&2; fail "find_package host_api"; }
grep -q '"Audio track"' "$work/fp_api.txt" || fail "find_package host_api read no stream name: $(cat "$work/fp_api.txt")"

# Consumer 2: pkg-config.
mkdir "$work/pkg_config"
PKG_CONFIG_PATH="$prefix/lib/pkgconfig" make -s -C "$work/pkg_config" \
    -f "$root/tests/install/pkg_config/Makefile" >/dev/null
module=$(cat "$work/pkg_config/module_path.txt")
[ -f "$module" ] || fail "pkg-config's module variable names no file: $module"
"$work/pkg_config/host" "$module" "$corpus/ffmpeg-info-utf8.wav" 225 44100 > "$work/pc.txt" ||
    { cat "$work/pc.txt" >&2; fail "pkg-config host"; }
"$work/pkg_config/host_api" "$corpus/ffmpeg-info-utf8.wav" > "$work/pc_api.txt" ||
    { cat "$work/pc_api.txt" >&2; fail "pkg-config host_api"; }
grep -q '44100' "$work/pc_api.txt" || fail "pkg-config host_api read no sample rate: $(cat "$work/pc_api.txt")"

# ---- --prefix /usr, as a distribution installs it ---------------------------
# On Debian the libraries go to the multiarch folder (lib/x86_64-linux-gnu);
# the tool, both consumers and the package files must find them there.
multiarch=$(gcc -print-multiarch 2>/dev/null || true)
libdir=lib${multiarch:+/$multiarch}
build_usr=$root/build/packaging-install-usr
cmake -S "$root" -B "$build_usr" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
    -DRIFFMETA_BUILD_TESTS=OFF -DRIFFMETA_BUILD_BENCH=OFF >/dev/null
cmake --build "$build_usr" -j "${JOBS:-$(nproc)}" >/dev/null
DESTDIR=$work/root cmake --install "$build_usr" >/dev/null
usr=$work/root/usr
for file in "$libdir/libriffmeta.so.$version" "$libdir/libnuvex.so.${version%%.*}" "$libdir/pkgconfig/riffmeta.pc" \
    "$libdir/libriffmeta_host.so.$version" "$libdir/pkgconfig/riffmeta-host.pc" \
    "$libdir/cmake/riffmeta/riffmetaConfig.cmake" bin/riffmeta include/riffmeta/riffmeta.h; do
    [ -e "$usr/$file" ] || fail "/usr install: not installed: $file"
done
bash "$root/tests/check_runpaths.sh" --no-absolute "$usr" "$build_usr/bin" "$build_usr/lib" >"$work/runpaths.txt" ||
    { cat "$work/runpaths.txt" >&2; fail "/usr install: a runpath can name the working folder or an absolute folder"; }
[ "$libdir" = lib ] || [ -z "$(find "$usr/lib" -maxdepth 1 -name 'lib*.so*')" ] ||
    fail "/usr install: libraries in lib/ as well as $libdir/"
"$usr/bin/riffmeta" --version | grep -qx "module: $usr/$libdir/libriffmeta.so" ||
    fail "/usr install: the tool did not load the module from $libdir: $("$usr/bin/riffmeta" --version | grep module:)"
"$usr/bin/riffmeta" "$root/samples/clip.avi" | grep -q 'stream_name: Camera' || fail "/usr install: the tool read no stream name"

cmake -S "$root/tests/install/find_package" -B "$work/find_package_usr" -G Ninja \
    -DCMAKE_PREFIX_PATH="$usr" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >/dev/null
cmake --build "$work/find_package_usr" >/dev/null
module=$(cat "$work/find_package_usr/module_path.txt")
[ "$module" = "$usr/$libdir/libriffmeta.so.$version" ] || fail "/usr install: riffmeta::riffmeta points at $module"
"$work/find_package_usr/host" "$module" "$root/samples/clip.avi" 187 "Three frames" > "$work/fp_usr.txt" ||
    { cat "$work/fp_usr.txt" >&2; fail "/usr install: find_package host"; }
"$work/find_package_usr/host_api" "$root/samples/clip.avi" > "$work/fp_usr_api.txt" ||
    { cat "$work/fp_usr_api.txt" >&2; fail "/usr install: find_package host_api"; }
grep -q '"Camera"' "$work/fp_usr_api.txt" || fail "/usr install: host_api read no stream name"

mkdir "$work/pkg_config_usr"
PKG_CONFIG_PATH="$usr/$libdir/pkgconfig" make -s -C "$work/pkg_config_usr" \
    -f "$root/tests/install/pkg_config/Makefile" >/dev/null
module=$(cat "$work/pkg_config_usr/module_path.txt")
[ "$(readlink -f "$module")" = "$usr/$libdir/libriffmeta.so.$version" ] || fail "/usr install: pkg-config's module is $module"
"$work/pkg_config_usr/host" "$module" "$root/samples/tone.wav" 225 44100 > "$work/pc_usr.txt" ||
    { cat "$work/pc_usr.txt" >&2; fail "/usr install: pkg-config host"; }
"$work/pkg_config_usr/host_api" "$root/samples/tone.wav" > "$work/pc_usr_api.txt" ||
    { cat "$work/pc_usr_api.txt" >&2; fail "/usr install: pkg-config host_api"; }
grep -q '44100' "$work/pc_usr_api.txt" || fail "/usr install: host_api read no sample rate"

echo "install: tree in a moved prefix, tool $version, find_package and pkg-config hosts (module and C interface) read the corpus;" \
    "the same from --prefix /usr with $libdir" >&2
