#!/usr/bin/env python3
"""How often riffmeta agrees with ffprobe, MediaInfo and exiftool, field by
field, over the files of the given folders (by default the build's writers
corpus and, where present, the extra corpus of real files):

  tests/corpus/agreement.py [--tool build/release/bin/riffmeta] [FOLDER...]

For each field and peer: the files where both give a value, where they
agree, where they differ, and where only one of them gives one. Then each
disagreement, file by file with every tool's value, so that a reader can
settle it from the file's bytes. Numbers agree within each field's
tolerance (TOLERANCES below: a peer's rounding of decimals). Prints
Markdown. A peer that is not installed is named and left out.
"""
import argparse
import os
import re
import sys
from collections import defaultdict

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import peers  # noqa: E402

# A peer's rounding: MediaInfo gives durations to 3 decimals and rates to 3,
# ffprobe durations to 6; exiftool derives the main header's rate from the
# microseconds per frame.
TOLERANCES = {"duration": 0.0015, "frame_rate": 0.0005}
# Keys that are riffmeta's own bookkeeping or a peer's derived helpers.
LEFT_OUT = {"error"}
# A peer's key for what riffmeta gives under another: exiftool's iXML
# elements, held against riffmeta's iXML text (peers.same).
PEER_KEYS = {"ixml_elements": "ixml"}


def tolerance(key):
    return TOLERANCES.get(key.split(".")[-1], 0)


def extra_corpus(build, root):
    """The extra corpus as the scripts find it: the environment variable
    RIFFMETA_EXTRA_CORPUS, else the build's cache entry, else the shared
    corpus beside the checkout."""
    if "RIFFMETA_EXTRA_CORPUS" in os.environ:
        return os.environ["RIFFMETA_EXTRA_CORPUS"]
    try:
        with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as f:
            for line in f:
                if line.startswith("RIFFMETA_EXTRA_CORPUS:"):
                    return line.split("=", 1)[1].strip()
    except OSError:
        pass
    return os.path.join(root, "..", "shared", "corpus", "real")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(os.path.dirname(here))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", default=os.path.join(root, "build/release/bin/riffmeta"))
    parser.add_argument("folders", nargs="*")
    args = parser.parse_args()
    folders = args.folders
    if not folders:
        folders = [os.path.join(os.path.dirname(os.path.dirname(args.tool)), "writers-corpus")]
        extra = extra_corpus(os.path.dirname(os.path.dirname(args.tool)), root)
        if extra and os.path.isdir(extra):
            folders.append(extra)
        else:
            print(f"The extra corpus is absent ({extra or 'RIFFMETA_EXTRA_CORPUS is empty'}): generated files only.\n")
    files = [f for folder in folders for f in peers.files_in(folder)]
    if not files:
        sys.exit(f"agreement.py: no files in {' '.join(folders)} (build the riffmeta_writers_corpus target)")
    print(f"{len(files)} files in {', '.join(os.path.relpath(f) for f in folders)}.\n")

    ours = peers.riffmeta(args.tool, files)
    theirs = {}
    for peer in peers.PEERS:
        if peers.installed(peer):
            theirs[peer] = peers.peer_values(peer, files)
        else:
            print(f"{peer} is not installed: left out.\n")

    counts = defaultdict(lambda: defaultdict(int))
    disagreements = defaultdict(list)
    for path in files:
        mine = ours.get(path, {})
        for peer, by_file in theirs.items():
            other = {PEER_KEYS.get(k, k): v for k, v in by_file.get(path, {}).items()}
            for key in sorted((set(mine) | set(other)) - LEFT_OUT):
                if re.search(r"\.\d+$", key):
                    continue  # a repeat, compared with its first
                field = re.sub(r"^stream\d+\.", "", key)
                row = counts[(field, peer)]
                if key in mine and key in other:
                    row["both"] += 1
                    # A peer that shows one of several values (exiftool
                    # keeps the last of a repeated tag) agrees with it.
                    if any(peers.same(value, other[key], tolerance(key)) for value in peers.repeats(mine, key)):
                        row["agree"] += 1
                    else:
                        row["differ"] += 1
                        disagreements[field].append((path, key, peer))
                elif key in mine:
                    row["riffmeta only"] += 1
                else:
                    row["peer only"] += 1

    print("| field | peer | both give it | agree | differ | riffmeta only | peer only |")
    print("|---|---|---|---|---|---|---|")
    for (field, peer), row in sorted(counts.items()):
        if row["both"] == 0 and row["peer only"] == 0:
            continue  # a field this peer never shows
        print(f"| {field} | {peer} | {row['both']} | {row['agree']} | {row['differ']} | "
              f"{row['riffmeta only']} | {row['peer only']} |")

    print("\n## Disagreements\n")
    if not disagreements:
        print("None.")
    for field in sorted(disagreements):
        print(f"### {field}\n")
        print("| file | key | riffmeta | " + " | ".join(theirs) + " |")
        print("|---|---|---|" + "---|" * len(theirs))
        seen = set()
        for path, key, _ in disagreements[field]:
            if (path, key) in seen:
                continue
            seen.add((path, key))
            cells = [" / ".join(show(v) for v in peers.repeats(ours.get(path, {}), key)) or "—"] + [
                show(peer_value(theirs[p].get(path, {}), key)) for p in theirs]
            print(f"| {os.path.relpath(path)} | {key} | " + " | ".join(cells) + " |")
        print()


def peer_value(values, key):
    for theirs, ours in PEER_KEYS.items():
        if key == ours and theirs in values:
            return values[theirs]
    return values.get(key)


def show(value):
    if value is None:
        return "—"
    text = repr(value) if isinstance(value, str) else str(value)
    return text.replace("|", "\\|").replace("\n", "\\n")[:120]


if __name__ == "__main__":
    main()
