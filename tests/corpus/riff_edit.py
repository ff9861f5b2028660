#!/usr/bin/env python3
"""Adds to a WAVE or AVI file what no Debian writer puts there, for
make_writers.sh. Each command edits FILE in place:

  riff_edit.py id3 FILE VERSION ENCODING [KEY=VALUE]...
      ID3v2.VERSION (3 or 4) in an "id3 " chunk, written by mutagen, every
      text frame in ENCODING (latin1, utf16, utf16be, utf8). Keys: title,
      artist, album, track, date, genre, comment, composer, album_artist.
  riff_edit.py id3raw FILE VERSION OPTIONS [KEY=VALUE]...
      an "id3 " chunk written here, for what mutagen does not write:
      VERSION 2 (three-letter frames), 3 or 4; OPTIONS a comma list of
      "unsync" (the whole tag unsynchronised, v2.3), "extended" (an extended
      header), or "-". Texts in UTF-16 with a BOM (ISO-8859-1 for v2.2).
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


def add_chunk(data, cid, payload):
    piece = chunk_bytes(cid.encode("ascii"), payload)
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


# The frame ids of each key: v2.2's, then v2.3 and v2.4's.
FRAME_IDS = {"title": ("TT2", "TIT2"), "artist": ("TP1", "TPE1"), "album": ("TAL", "TALB"),
             "track": ("TRK", "TRCK"), "date": ("TYE", "TYER"), "genre": ("TCO", "TCON"),
             "composer": ("TCM", "TCOM"), "album_artist": ("TP2", "TPE2"), "comment": ("COM", "COMM")}


def syncsafe(n):
    return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])


def unsynchronise(data):
    """A zero after each 0xFF that a 0xE0-or-above byte or a zero follows,
    and after a final 0xFF."""
    out = bytearray()
    for i, byte in enumerate(data):
        out.append(byte)
        if byte == 0xFF and (i + 1 == len(data) or data[i + 1] >= 0xE0 or data[i + 1] == 0):
            out.append(0)
    return bytes(out)


def id3_raw(version, options, pairs):
    frames = b""
    for pair in pairs:
        key, value = pair.split("=", 1)
        frame_id = FRAME_IDS[key][0 if version == 2 else 1]
        if version == 4 and key == "date":
            frame_id = "TDRC"
        text = (b"\x00" + value.encode("latin-1")) if version == 2 else (b"\x01" + value.encode("utf-16"))
        if key == "comment":
            # Language and an empty description, in the text's encoding.
            text = text[:1] + b"eng" + (b"\x00" if version == 2 else b"\xff\xfe\x00\x00") + text[1:]
        if version == 2:
            frames += frame_id.encode() + len(text).to_bytes(3, "big") + text
        else:
            size = syncsafe(len(text)) if version == 4 else len(text).to_bytes(4, "big")
            frames += frame_id.encode() + size + b"\0\0" + text
    flags = 0
    body = frames + bytes(16)  # padding
    if "extended" in options:
        flags |= 0x40
        # v2.3: its size (6, not counting itself), no flags, the padding's
        # size; v2.4: its whole size, syncsafe, one flag byte of none.
        extended = (6).to_bytes(4, "big") + b"\0\0" + (16).to_bytes(4, "big") if version == 3 else \
            syncsafe(6) + b"\x01\x00"
        body = extended + body
    if "unsync" in options:
        flags |= 0x80
        body = unsynchronise(body)
    return b"ID3" + bytes([version, 0, flags]) + syncsafe(len(body)) + body


def main(argv):
    command, path = argv[1], argv[2]
    if command == "id3":
        id3(path, int(argv[3]), argv[4], argv[5:])
        return
    with open(path, "rb") as f:
        data = bytearray(f.read())
    if command == "chunk":
        data = add_chunk(data, argv[3], argv[4].encode("utf-8"))
    elif command == "rename":
        data = rename(data, argv[3], argv[4])
    elif command == "id3raw":
        data = add_chunk(data, "id3 ", id3_raw(int(argv[3]), argv[4].split(","), argv[5:]))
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
