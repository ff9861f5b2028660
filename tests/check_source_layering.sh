#!/usr/bin/env bash
# Fails when a document source of the host, or anything it is built on,
# includes the reader or the run: the reader includes the sources, never the
# other way round. The sources are the files that define a DocumentSource
# (and their headers), the location table and the IO layers under them
# (*_io.*, *_source.*, source.h, io_cost.h, locations.*). Each is checked for
# a direct include, under any #if, and through the headers it reaches.
#   check_source_layering.sh CXX INCLUDE_DIRS_FILE SOURCE_DIR
set -euo pipefail
cxx=$1
dirs_file=$2
host=$3/host
flags=()
while IFS= read -r dir; do
    [ -n "$dir" ] && flags+=("-I$dir")
done < "$dirs_file"

declare -A files=()
for f in "$host"/*_io.* "$host"/*_source.* "$host"/source.h "$host"/io_cost.h "$host"/locations.* \
    $(grep -l 'public DocumentSource' "$host"/*.cpp "$host"/*.h); do
    [ -e "$f" ] && files[$f]=1
    base=${f%.*}
    for partner in "$base.h" "$base.cpp"; do [ -e "$partner" ] && files[$partner]=1; done
done
[ "${#files[@]}" -ge 10 ] || { echo "found only ${#files[@]} source files under $host" >&2; exit 1; }
grep -q 'public DocumentSource' "${!files[@]}" || { echo "no DocumentSource found under $host" >&2; exit 1; }

bad=0
for f in $(printf '%s\n' "${!files[@]}" | sort); do
    name=${f#"$host"/}
    if grep -nE '^\s*#\s*include\s*"(reader|run)\.h"' "$f" >&2; then
        echo "$name includes the reader or the run" >&2
        bad=1
        continue
    fi
    # Through other headers: every header the file reaches, the conditional
    # parts of the host built in.
    deps=$("$cxx" -std=c++20 -MM -MG -DRIFFMETA_HAVE_URING=1 -x c++ "${flags[@]}" "$f")
    if grep -qE '(^|[ /])(reader|run)\.h( |$)' <<<"$deps"; then
        echo "$name reaches reader.h or run.h through its includes:" >&2
        tr ' ' '\n' <<<"$deps" | grep -E '\.h$' | sed "s|$host/||" >&2
        bad=1
    fi
done
[ "$bad" -eq 0 ] || exit 1
echo "none of ${#files[@]} source files includes the reader or the run"
