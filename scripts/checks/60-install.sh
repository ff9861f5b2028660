#!/usr/bin/env bash
# Installs riffmeta into a temporary prefix, moves the installed tree
# elsewhere (it must not care where it lives), then builds two hosts against
# the installed files only, one with find_package and one with pkg-config,
# and has each load the module by path and read a real file.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
corpus=$root/../shared/corpus/real
build=$root/build/packaging-install
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "60-install: $*" >&2; exit 1; }

# The consumers' tools, from Debian, when the machine lacks them.
packages=(make pkgconf man-db binutils)
bash "$root/scripts/setup.sh" "${packages[@]}"

version=$(sed -n 's/^project(riffmeta VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
[ -n "$version" ] || fail "no project version in CMakeLists.txt"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DRIFFMETA_BUILD_TESTS=OFF -DRIFFMETA_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
cmake --install "$build" --prefix "$work/staged" >/dev/null
mv "$work/staged" "$work/prefix"
prefix=$work/prefix

# The installed tree.
expected=(
    bin/riffmeta
    include/riffmeta/riffmeta.h include/riffmeta/host_io.h include/riffmeta/so_routines.h include/riffmeta/nuvex.h
    lib/libriffmeta.so "lib/libriffmeta.so.${version%%.*}" "lib/libriffmeta.so.$version"
    lib/libnuvex.so lib/libprocheap.so
    lib/cmake/riffmeta/riffmetaConfig.cmake lib/cmake/riffmeta/riffmetaConfigVersion.cmake
    lib/pkgconfig/riffmeta.pc
    share/man/man1/riffmeta.1
)
for file in "${expected[@]}"; do
    [ -e "$prefix/$file" ] || fail "not installed: $file"
done
(cd "$prefix" && find . -type f -o -type l | sort | sed 's|^\./|  |') >&2

# Linked by SONAME; every runpath relative to the binary, none into the build.
soname=$(readelf -d "$prefix/lib/libriffmeta.so.$version" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = "libriffmeta.so.${version%%.*}" ] || fail "SONAME is '$soname'"
for binary in "$prefix/bin/riffmeta" "$prefix/lib/libriffmeta.so.$version"; do
    runpath=$(readelf -d "$binary" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
    case ":$runpath:" in
        *:/*) fail "$binary has an absolute runpath: $runpath" ;;
    esac
    [[ $runpath == *'$ORIGIN'* ]] || fail "$binary has no \$ORIGIN runpath: '$runpath'"
done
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
man --warnings -l "$prefix/share/man/man1/riffmeta.1" 2>&1 >/dev/null | grep . && fail "man page warnings"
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

# Consumer 2: pkg-config.
mkdir "$work/pkg_config"
PKG_CONFIG_PATH="$prefix/lib/pkgconfig" make -s -C "$work/pkg_config" \
    -f "$root/tests/install/pkg_config/Makefile" >/dev/null
module=$(cat "$work/pkg_config/module_path.txt")
[ -f "$module" ] || fail "pkg-config's module variable names no file: $module"
"$work/pkg_config/host" "$module" "$corpus/ffmpeg-info-utf8.wav" 225 44100 > "$work/pc.txt" ||
    { cat "$work/pc.txt" >&2; fail "pkg-config host"; }

echo "install: tree in a moved prefix, tool $version, find_package and pkg-config hosts read the corpus" >&2
