#!/usr/bin/env bash
# Every ELF object under the folders given (a build tree, an installed tree,
# an unpacked package) has a runpath the dynamic loader cannot take as the
# working folder: no empty entry (the loader reads "" as "."), and each entry
# absolute or relative to the object ($ORIGIN), never to the working folder.
# With --no-absolute, absolute entries fail too (a tree that may be moved).
# Prints each object's runpath; fails naming every bad one.
set -uo pipefail
absolute_ok=1
if [ "${1:-}" = --no-absolute ]; then
    absolute_ok=0
    shift
fi
[ $# -gt 0 ] || { echo "usage: $0 [--no-absolute] FOLDER..." >&2; exit 2; }
command -v readelf >/dev/null || { echo "check_runpaths: readelf (binutils) is missing" >&2; exit 2; }
objects=0 bad=0
while IFS= read -r -d '' file; do
    [ "$(head -c 4 "$file" | od -An -c | tr -d ' ')" = '177ELF' ] || continue
    objects=$((objects + 1))
    dynamic=$(readelf -d "$file" 2>/dev/null) || continue
    while IFS= read -r line; do
        tag=$(sed -n 's/.*(\(RUNPATH\|RPATH\)).*/\1/p' <<<"$line")
        value=$(sed -n 's/.*(\(RUNPATH\|RPATH\)).*: \[\(.*\)\]$/\2/p' <<<"$line")
        echo "${file#./}: $tag [$value]"
        IFS=: read -r -a entries <<<"$value:"
        why=""
        # A value ending in ':' has an empty last entry that read -a drops.
        [[ $value == *: || $value == :* || $value == *::* || -z $value ]] && why="an empty entry"
        for entry in "${entries[@]}"; do
            case $entry in
                '$ORIGIN' | '$ORIGIN/'* | '${ORIGIN}' | '${ORIGIN}/'*) ;;
                /*) [ "$absolute_ok" = 1 ] || why="an absolute entry ($entry)" ;;
                '') ;;
                *) why="an entry relative to the working folder ($entry)" ;;
            esac
        done
        if [ -n "$why" ]; then
            echo "check_runpaths: $file: $tag [$value] has $why" >&2
            bad=$((bad + 1))
        fi
    done < <(grep -E '\((RUNPATH|RPATH)\)' <<<"$dynamic")
done < <(find "$@" -type f -print0)
[ "$objects" -gt 0 ] || { echo "check_runpaths: no ELF object under $*" >&2; exit 1; }
echo "check_runpaths: $objects ELF objects, $bad with a bad runpath"
[ "$bad" -eq 0 ]
