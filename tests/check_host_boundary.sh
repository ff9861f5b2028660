#!/usr/bin/env bash
# Fails unless the include path that host-side code builds with reaches the
# public headers and no module-internal header: a host source may include
# <riffmeta/riffmeta.h>, and every header of the module's own folders is out
# of its reach.
#   check_host_boundary.sh CXX INCLUDE_DIRS_FILE SOURCE_DIR
set -euo pipefail
cxx=$1
dirs_file=$2
source_dir=$3
flags=()
while IFS= read -r dir; do
    [ -n "$dir" ] && flags+=("-I$dir")
done < "$dirs_file"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

compiles() { printf '#include %s\n' "$1" > "$work/probe.cpp"; "$cxx" -std=c++20 -fsyntax-only "${flags[@]}" "$work/probe.cpp" 2> "$work/errors.txt"; }

for header in riffmeta.h host_io.h so_routines.h nuvex.h; do
    compiles "<riffmeta/$header>" || { cat "$work/errors.txt" >&2; echo "a host cannot include <riffmeta/$header>" >&2; exit 1; }
done
internal=0
# Each header as the module names it, from its include root
# ("input/buf_stream.h"), and by its bare name.
for header in "$source_dir"/{common,interface,input,output,riff,platform}/*.h; do
    [ -e "$header" ] || continue
    relative=${header#"$source_dir"/}
    for name in "$relative" "$(basename "$header")"; do
        if compiles "\"$name\""; then
            echo "host-side code reaches the module-internal header $relative as \"$name\"" >&2
            exit 1
        fi
        grep -qF "$name" "$work/errors.txt" || { cat "$work/errors.txt" >&2; exit 1; }
    done
    internal=$((internal + 1))
done
[ "$internal" -gt 0 ] || { echo "no module-internal header found under $source_dir" >&2; exit 1; }
echo "the public headers are reachable from host-side code, none of $internal module-internal headers is"
