#!/usr/bin/env bash
# Reproducible builds: two copies of the tree in two different folders (one
# built inside itself, one into a folder beside it), built with the same
# SOURCE_DATE_EPOCH, install byte-identical files, for Linux and for the
# Windows DLLs. The installed module answers the epoch's date and time, and
# the DLL's PE timestamp is the epoch.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
jobs=${JOBS:-$(nproc)}

fail() { echo "80-reproducible: $*" >&2; exit 1; }
phase_start=$SECONDS
phase() { echo "80-reproducible: $1 in $((SECONDS - phase_start)) s" >&2; phase_start=$SECONDS; }

packages=(cmake ninja-build g++ binutils nlohmann-json3-dev libcurl4-openssl-dev
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64)
bash "$root/scripts/setup.sh" "${packages[@]}"

# 2023-11-03 08:26:40 UTC: a one-digit day, which the date text pads with a blank.
export SOURCE_DATE_EPOCH=1699000000
expected_built="module built: Nov  3 2023 08:26:40"

# The working tree as it stands (tracked and new files, not what git ignores).
copy_tree() {
    mkdir -p "$1"
    (cd "$root" && git ls-files -z --cached --others --exclude-standard |
        xargs -0 -I{} find {} -maxdepth 0 -type f -print0 2>/dev/null |
        tar --null -cf - -T -) | tar -xf - -C "$1"
}
copy_tree "$work/one/riffmeta"
copy_tree "$work/second-folder/src"
sources=("$work/one/riffmeta" "$work/second-folder/src")
builds=("$work/one/riffmeta/build/x" "$work/second-folder/build-elsewhere")
phase "two copies of the tree"

# Builds copy $1 of the tree for $2 (linux or windows) and installs it.
build_and_install() {
    local index=$1 target=$2
    local src=${sources[$index]} build=${builds[$index]}-$target
    local options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DRIFFMETA_BUILD_TESTS=OFF -DRIFFMETA_BUILD_BENCH=OFF)
    [ "$target" = windows ] && options+=(--toolchain "$src/cmake/toolchain-mingw64.cmake")
    cmake --no-warn-unused-cli -S "$src" -B "$build" -G Ninja "${options[@]}" >/dev/null
    cmake --build "$build" -j "$jobs" >/dev/null
    cmake --install "$build" --prefix "$work/installed-$target-$index" >/dev/null
}

# Every installed file, by name and by content, the same in both trees.
compare_installs() {
    local one=$1 two=$2 listing
    listing=$(cd "$one" && find . \( -type f -o -type l \) | sort)
    [ -n "$listing" ] || fail "nothing installed in $one"
    [ "$listing" = "$(cd "$two" && find . \( -type f -o -type l \) | sort)" ] ||
        fail "the two builds installed different files"
    while IFS= read -r file; do
        if [ -L "$one/$file" ]; then
            [ "$(readlink "$one/$file")" = "$(readlink "$two/$file")" ] || fail "link $file differs"
        elif ! cmp -s "$one/$file" "$two/$file"; then
            fail "$file differs between the two builds"
        fi
    done <<<"$listing"
    echo "$listing" | grep -c .
}

for target in linux windows; do
    build_and_install 0 $target
    build_and_install 1 $target
    count=$(compare_installs "$work/installed-$target-0" "$work/installed-$target-1")
    phase "$target: $count installed files identical"
done

linux=$work/installed-linux-0
module=$(readlink -f "$linux/lib/libriffmeta.so")
for folder in "${sources[@]}" "${builds[@]}"; do
    grep -qF "$folder" "$module" && fail "the module names its build folder $folder"
done
"$linux/bin/riffmeta" --version | grep -qxF "$expected_built" ||
    fail "the module does not answer the epoch's date and time: $("$linux/bin/riffmeta" --version | grep built)"

dll=$work/installed-windows-0/bin/riffmeta.dll
[ -f "$dll" ] || fail "no riffmeta.dll installed"
stamp=$(x86_64-w64-mingw32-objdump -p "$dll" | sed -n 's/^Time\/Date stamp[[:space:]]*//p')
[ "$((16#$stamp))" = "$SOURCE_DATE_EPOCH" ] || fail "the DLL's PE timestamp is 0x$stamp, not SOURCE_DATE_EPOCH"
grep -qaF "Nov  3 2023" "$dll" && grep -qaF "08:26:40" "$dll" || fail "the DLL holds no build date of the epoch"

echo "80-reproducible: identical installs from two folders (Linux and Windows), dates from SOURCE_DATE_EPOCH" >&2
