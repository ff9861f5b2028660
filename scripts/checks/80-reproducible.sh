#!/usr/bin/env bash
# Reproducible builds: two copies of the tree in two different folders (one
# built inside itself, one into a folder beside it), built with the same
# SOURCE_DATE_EPOCH, install byte-identical files, for Linux (the release
# preset) and for each Windows preset. The installed module answers the
# epoch's date and time, and each DLL's PE timestamp is the epoch.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
jobs=${JOBS:-$(nproc)}

fail() { echo "80-reproducible: $*" >&2; exit 1; }
phase_start=$SECONDS
phase() { echo "80-reproducible: $1 in $((SECONDS - phase_start)) s" >&2; phase_start=$SECONDS; }

# The project's own configurations: release, and each Windows one it defines.
presets=(release windows)
packages=(cmake ninja-build g++ binutils libcurl4-openssl-dev
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64)
if (cd "$root" && cmake --list-presets 2>/dev/null | grep -q '"windows-x86"'); then
    presets+=(windows-x86)
    packages+=(g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686)
fi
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

# Builds copy $1 of the tree with configure preset $2 and installs it.
build_and_install() {
    local index=$1 preset=$2
    local src=${sources[$index]} build=${builds[$index]}-$preset
    cmake --no-warn-unused-cli -S "$src" --preset "$preset" -B "$build" \
        -DRIFFMETA_BUILD_TESTS=OFF -DRIFFMETA_BUILD_BENCH=OFF >/dev/null
    cmake --build "$build" -j "$jobs" >/dev/null
    cmake --install "$build" --prefix "$work/installed-$preset-$index" >/dev/null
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

for preset in "${presets[@]}"; do
    build_and_install 0 "$preset"
    build_and_install 1 "$preset"
    count=$(compare_installs "$work/installed-$preset-0" "$work/installed-$preset-1")
    phase "$preset: $count installed files identical"
done

linux=$work/installed-release-0
module=$(readlink -f "$linux/lib/libriffmeta.so")
for folder in "${sources[@]}" "${builds[@]}"; do
    grep -qF "$folder" "$module" && fail "the module names its build folder $folder"
done
"$linux/bin/riffmeta" --version | grep -qxF "$expected_built" ||
    fail "the module does not answer the epoch's date and time: $("$linux/bin/riffmeta" --version | grep built)"

# A PE file's TimeDateStamp: 8 bytes into the header that offset 0x3c points to.
pe_timestamp() {
    local header
    header=$(od -An -tu4 --endian=little -j 60 -N 4 "$1" | tr -d ' ')
    od -An -tu4 --endian=little -j $((header + 8)) -N 4 "$1" | tr -d ' '
}
for preset in "${presets[@]}"; do
    [ "$preset" = release ] && continue
    dll=$work/installed-$preset-0/bin/riffmeta.dll
    [ -f "$dll" ] || fail "$preset: no riffmeta.dll installed"
    [ "$(pe_timestamp "$dll")" = "$SOURCE_DATE_EPOCH" ] ||
        fail "$preset: the DLL's PE timestamp is $(pe_timestamp "$dll"), not SOURCE_DATE_EPOCH"
    grep -qaF "Nov  3 2023" "$dll" && grep -qaF "08:26:40" "$dll" || fail "$preset: the DLL holds no build date of the epoch"
done

echo "80-reproducible: identical installs from two folders (${presets[*]}), dates from SOURCE_DATE_EPOCH" >&2
