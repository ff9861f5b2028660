#!/usr/bin/env python3
"""Adds to a WAVE or AVI file what no Debian writer puts there, for
make_writers.sh. Each command edits FILE in place:

  riff_edit.py id3 FILE VERSION ENCODING [KEY=VALUE]...
      ID3v2.VERSION (3 or 4) in an "id3 " chunk, written by mutagen, every
      text frame in ENCODING (latin1, utf16, utf16be, utf8). Keys: title,
      artist, album, track, date, genre, comment, composer, album_artist.
  riff_edit.py chunk FILE ID TEXT
      a top-level chunk ID holding TEXT in UTF-8 (an iXML document).
  riff_edit.py rename FILE OLD NEW
      the first top-level chunk OLD is called NEW ("id3 " as "ID3 ").
  riff_edit.py loudness FILE VALUE RANGE TRUE_PEAK MOMENTARY SHORT_TERM
      the bext chunk made version 2, with these loudness values (hundredths).
  riff_edit.py idit FILE TEXT
      an IDIT chunk holding TEXT (and its NUL), last in the AVI's hdrl list.

The RIFF form size and the enclosing list's size follow every change.
"""
import struct
import sys


def chunks(data, start, end):
    """(offset, id, size) of each chunk from start to end."""
    pos = start
    while pos + 8 <= end:
        cid = data[pos:pos + 4]
        size = struct.unpack_from("<I", data, pos + 4)[0]
        yield pos, cid, size
        pos += 8 + size + (size & 1)


def grow(data, offsets, by):
    """Adds `by` to the 32-bit size fields at `offsets`."""
    for offset in offsets:
        struct.pack_into("<I", data, offset, struct.unpack_from("<I", data, offset)[0] + by)


def chunk_bytes(cid, payload):
    return cid + struct.pack("<I", len(payload)) + payload + (b"\0" if len(payload) & 1 else b"")


def find(data, cid):
    for pos, found, size in chunks(data, 12, len(data)):
        if found == cid:
            return pos, size
    sys.exit(f"riff_edit.py: no {cid!r} chunk")


def add_chunk(data, cid, text):
    piece = chunk_bytes(cid.encode("ascii"), text.encode("utf-8"))
    grow(data, [4], len(piece))
    return data + piece


def rename(data, old, new):
    pos, _ = find(data, old.encode("ascii"))
    data[pos:pos + 4] = new.encode("ascii")
    return data


def loudness(data, values):
    pos, size = find(data, b"bext")
    if size < 602:
        sys.exit("riff_edit.py: bext chunk too short for version 2")
    body = pos + 8
    struct.pack_into("<H", data, body + 346, 2)
    struct.pack_into("<5h", data, body + 412, *[int(v) for v in values])
    return data


def idit(data, text):
    for pos, cid, size in chunks(data, 12, len(data)):
        if cid == b"LIST" and data[pos + 8:pos + 12] == b"hdrl":
            end = pos + 8 + size
            piece = chunk_bytes(b"IDIT", text.encode("ascii") + b"\0")
            grow(data, [4, pos + 4], len(piece))
            return data[:end] + piece + data[end:]
    sys.exit("riff_edit.py: no hdrl list")


def id3(path, version, encoding, pairs):
    from mutagen.id3 import COMM, TALB, TCOM, TCON, TDRC, TIT2, TPE1, TPE2, TRCK, TYER, Encoding
    from mutagen.wave import WAVE

    enc = {"latin1": Encoding.LATIN1, "utf16": Encoding.UTF16, "utf16be": Encoding.UTF16BE, "utf8": Encoding.UTF8}[
        encoding]
    frames = {"title": TIT2, "artist": TPE1, "album": TALB, "track": TRCK, "genre": TCON, "composer": TCOM,
              "album_artist": TPE2}
    wave = WAVE(path)
    wave.add_tags()
    for pair in pairs:
        key, value = pair.split("=", 1)
        if key == "comment":
            wave.tags.add(COMM(encoding=enc, lang="eng", desc="", text=value))
        elif key == "date":
            # v2.3 has a year frame; v2.4 a recording time.
            wave.tags.add((TYER if version == 3 else TDRC)(encoding=enc, text=value))
        else:
            wave.tags.add(frames[key](encoding=enc, text=value))
    wave.save(v2_version=version)


def main(argv):
    command, path = argv[1], argv[2]
    if command == "id3":
        id3(path, int(argv[3]), argv[4], argv[5:])
        return
    with open(path, "rb") as f:
        data = bytearray(f.read())
    if command == "chunk":
        data = add_chunk(data, argv[3], argv[4])
    elif command == "rename":
        data = rename(data, argv[3], argv[4])
    elif command == "loudness":
        data = loudness(data, argv[3:8])
    elif command == "idit":
        data = idit(data, argv[3])
    else:
        sys.exit(f"riff_edit.py: unknown command {command}")
    with open(path, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main(sys.argv)
