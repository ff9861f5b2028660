#!/usr/bin/env python3
"""Writes the small WAVE and AVI files of samples/ that the main job shows.

Deterministic: the same bytes on every run, so the committed files can be
checked against a fresh run (python3 scripts/make_samples.py --check).
"""
import math
import struct
import sys
from pathlib import Path

SAMPLES = Path(__file__).resolve().parent.parent / "samples"


def chunk(cid: bytes, data: bytes) -> bytes:
    out = cid + struct.pack("<I", len(data)) + data
    return out + b"\0" if len(data) % 2 else out


def riff_list(kind: bytes, *chunks: bytes) -> bytes:
    return chunk(b"LIST", kind + b"".join(chunks))


def riff(form: bytes, *chunks: bytes) -> bytes:
    return chunk(b"RIFF", form + b"".join(chunks))


def info(*entries) -> bytes:
    """A LIST INFO of (id, text bytes) entries, each text zero-terminated."""
    return riff_list(b"INFO", *(chunk(cid, text + b"\0") for cid, text in entries))


def wave_format(channels: int, rate: int, bits: int) -> bytes:
    block = channels * bits // 8
    return chunk(b"fmt ", struct.pack("<HHIIHH", 1, channels, rate, rate * block, block, bits))


def tone(rate: int, seconds: float, channels: int, bits: int, hz: float) -> bytes:
    frames = int(rate * seconds)
    out = bytearray()
    for i in range(frames):
        level = math.sin(2 * math.pi * hz * i / rate) * 0.3
        for _ in range(channels):
            if bits == 8:
                out += struct.pack("<B", int(128 + level * 127))
            else:
                out += struct.pack("<h", int(level * 32767))
    return bytes(out)


def tone_wav() -> bytes:
    """Stereo 44.1 kHz, INFO texts in UTF-8, as ffmpeg writes them."""
    return riff(
        b"WAVE",
        wave_format(2, 44100, 16),
        chunk(b"data", tone(44100, 0.05, 2, 16, 440.0)),
        info(
            (b"INAM", "A short tone".encode()),
            (b"IART", "Zoë & the Samplers".encode()),
            (b"ICMT", "440 Hz, 50 ms — made by make_samples.py".encode()),
            (b"ICRD", b"2026-12-22"),
            (b"IGNR", b"Test signal"),
            (b"ISFT", b"riffmeta make_samples.py"),
        ),
    )


def legacy_wav() -> bytes:
    """Mono 8 kHz 8-bit with the INFO list first and Windows-1252 texts, as
    older Windows software wrote them."""
    return riff(
        b"WAVE",
        info(
            (b"INAM", "Café crème".encode("cp1252")),
            (b"ICOP", "© 1998 Nobody".encode("cp1252")),
            (b"IENG", "Björn".encode("cp1252")),
        ),
        wave_format(1, 8000, 8),
        chunk(b"data", tone(8000, 0.1, 1, 8, 300.0)),
    )


def avi_clip() -> bytes:
    """A 64x48 video stream and a mono 22.05 kHz audio stream, both named, an
    INFO list and a few frames of movie data."""
    width, height, frames = 64, 48, 3
    avih = struct.pack("<IIIIIIIIII", 66666, 0, 0, 0x10, frames, 0, 2, 0, width, height) + bytes(16)
    video_strh = b"vids" + b"MJPG" + bytes(12) + struct.pack("<II", 1, 15) + bytes(4) + struct.pack("<I", frames) + bytes(24)
    video_strf = struct.pack("<IiiHH", 40, width, height, 1, 24) + b"MJPG" + struct.pack("<I", width * height * 3) + bytes(16)
    audio_strh = b"auds" + bytes(16) + struct.pack("<II", 1, 22050) + bytes(32)
    audio_strf = struct.pack("<HHIIHH", 1, 1, 22050, 44100, 2, 16)
    hdrl = riff_list(
        b"hdrl",
        chunk(b"avih", avih),
        riff_list(b"strl", chunk(b"strh", video_strh), chunk(b"strf", video_strf), chunk(b"strn", b"Camera\0")),
        riff_list(b"strl", chunk(b"strh", audio_strh), chunk(b"strf", audio_strf), chunk(b"strn", b"Microphone\0")),
    )
    movi = riff_list(b"movi", *(chunk(b"00dc", bytes(32)) for _ in range(frames)), chunk(b"01wb", tone(22050, 0.01, 1, 16, 500.0)))
    return riff(
        b"AVI ",
        hdrl,
        info((b"INAM", b"Three frames"), (b"IART", b"riffmeta"), (b"ISFT", b"riffmeta make_samples.py")),
        movi,
    )


def camera_avi() -> bytes:
    """An AVI as a camcorder writes it: an Exif list with maker, model, time of
    recording and a user comment in UTF-16 (one character outside the basic
    plane, so a surrogate pair)."""
    width, height = 32, 24
    avih = bytes(32) + struct.pack("<II", width, height) + bytes(16)
    strh = b"vids" + bytes(52)
    strf = struct.pack("<Iii", 40, width, -height) + bytes(28)  # stored top row first
    comment = "Grüße 🎵".encode("utf-16-le") + b"\0\0"
    exif = riff_list(
        b"exif",
        chunk(b"ever", b"0220"),
        chunk(b"ecor", b"Riffmeta Optics\0"),
        chunk(b"emdl", b"RM-1\0"),
        chunk(b"etim", b"Tue Dec 22 18:00:00 2026\0"),
        chunk(b"eucm", b"UNICODE\0" + comment),
    )
    return riff(
        b"AVI ",
        riff_list(b"hdrl", chunk(b"avih", avih), riff_list(b"strl", chunk(b"strh", strh), chunk(b"strf", strf))),
        exif,
        riff_list(b"movi", chunk(b"00dc", bytes(16))),
    )


FILES = {
    "tone.wav": tone_wav,
    "legacy-cp1252.wav": legacy_wav,
    "clip.avi": avi_clip,
    "camera-exif.avi": camera_avi,
}


def main() -> int:
    check = "--check" in sys.argv[1:]
    SAMPLES.mkdir(exist_ok=True)
    stale = []
    for name, make in FILES.items():
        data = make()
        path = SAMPLES / name
        if check:
            if not path.exists() or path.read_bytes() != data:
                stale.append(name)
        else:
            path.write_bytes(data)
    if stale:
        print("make_samples: out of date: " + ", ".join(stale), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
