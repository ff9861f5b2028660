#!/usr/bin/env python3
"""riffmeta's fields held against one peer reader on the files that
make_writers.sh wrote:

  oracle_test.py --peer ffprobe|mediainfo|exiftool --tool RIFFMETA --corpus DIR

Each row of TABLE names files, riffmeta's keys (peers.py), the peers that
must agree and a tolerance. Where a peer is wrong on a file, KNOWN says what
the bytes hold and what the peer says instead, and the test holds both, so
that it fails when either side changes. Exits 77 (skipped) when the peer is
not installed, 1 on a disagreement.
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import peers  # noqa: E402

ALL = peers.PEERS
FFPROBE, MEDIAINFO, EXIFTOOL = ALL

# The files, by writer and kind. RIFX and RF64 are not in WAVE_RIFF.
FFMPEG_PCM = ("ffmpeg-pcm-u8.wav", "ffmpeg-pcm-s16.wav", "ffmpeg-pcm-s24.wav", "ffmpeg-pcm-s32.wav")
FFMPEG_CODECS = FFMPEG_PCM + ("ffmpeg-float32.wav", "ffmpeg-float64.wav", "ffmpeg-alaw.wav", "ffmpeg-mulaw.wav",
                              "ffmpeg-adpcm-ms.wav", "ffmpeg-adpcm-ima.wav", "ffmpeg-mp3.wav")
SOX = ("sox-u8.wav", "sox-s24.wav", "sox-s32.wav", "sox-float32.wav", "sox-ulaw.wav", "sox-adpcm-ima.wav",
       "sox-adpcm-ms.wav", "sox-gsm.wav")
BEXT = ("ffmpeg-bext.wav", "ffmpeg-bext2-ixml.wav")
ID3 = ("mutagen-id3v23-utf16.wav", "mutagen-id3v23-latin1.wav", "mutagen-id3v24-utf8.wav",
       "mutagen-id3v24-utf16be.wav", "mutagen-id3v24-upper.wav")
# The ID3 tags that mutagen does not write: version 2.2, unsynchronised,
# extended headers (riff_edit.py), and TagLib's (kid3-cli).
ID3_OTHERS = ("handmade-id3v22.wav", "handmade-id3v23-unsync.wav", "handmade-id3v23-extended.wav",
              "handmade-id3v24-extended.wav", "kid3-id3v23.wav")
ID3_FIELDS = tuple("id3." + key for key in ("title", "artist", "album", "track", "date", "genre", "comments",
                                            "composer"))
ID3_ONLY = ("mutagen-id3v23-latin1.wav", "mutagen-id3v24-utf8.wav", "mutagen-id3v24-utf16be.wav",
            "mutagen-id3v24-upper.wav", "handmade-id3v23-unsync.wav", "handmade-id3v23-extended.wav",
            "handmade-id3v24-extended.wav", "handmade-id3v22.wav")
WAVE_RIFF = FFMPEG_CODECS + SOX + BEXT + ID3
# Those with a fact chunk: every format but PCM.
WITH_FACT = ("ffmpeg-float32.wav", "ffmpeg-float64.wav", "ffmpeg-alaw.wav", "ffmpeg-mulaw.wav",
             "ffmpeg-adpcm-ms.wav", "ffmpeg-adpcm-ima.wav", "ffmpeg-mp3.wav", "sox-float32.wav", "sox-ulaw.wav",
             "sox-adpcm-ima.wav", "sox-adpcm-ms.wav", "sox-gsm.wav")
# RF64 (64-bit sizes in ds64) and RIFX (big-endian), read as WAVE.
RF64 = ("ffmpeg-rf64-s24.wav", "ffmpeg-bext-rf64.wav")
RIFX = ("sox-rifx-s16.wav", "sox-rifx-s24.wav")
AVI_VIDEO_ONLY = ("ffmpeg-mjpeg-23.976.avi", "ffmpeg-mjpeg-25.avi", "ffmpeg-raw-30.avi", "ffmpeg-raw-60.avi",
                  "ffmpeg-idit.avi")
AVI_VIDEO = ("ffmpeg-mjpeg-23.976.avi", "ffmpeg-mjpeg-25.avi", "ffmpeg-raw-30.avi", "ffmpeg-raw-60.avi",
             "ffmpeg-streams-2.avi", "ffmpeg-streams-3.avi", "ffmpeg-streams-4.avi", "ffmpeg-idit.avi")

# (files, riffmeta keys, peers, options): a check for each file, key and
# peer. Options: "theirs", the peer's key when it is not riffmeta's;
# "tolerance" for numbers.
TABLE = [
    # The format chunk.
    (WAVE_RIFF, ("channels", "sample_rate", "bits_per_sample"), ALL, {}),
    # The format tag: ffprobe and MediaInfo give the extensible format's
    # subformat, exiftool the tag as stored.
    (WAVE_RIFF, ("wave_tag",), (FFPROBE, MEDIAINFO), {}),
    (WAVE_RIFF, ("format_tag",), (EXIFTOOL,), {}),
    (WAVE_RIFF, ("byte_rate",), (EXIFTOOL,), {}),
    (FFMPEG_CODECS + SOX, ("byte_rate",), (FFPROBE,), {}),
    # What the host works out: the codec's name, the sample frames (PCM:
    # the data over the block size; otherwise the fact chunk's count) and
    # the duration. ffprobe prints 6 decimals, MediaInfo 3. exiftool is
    # left out: it takes a WAVE file's duration as its whole size over the
    # byte rate (8864 bytes / 176400 for ffmpeg-pcm-s16.wav, 0.050249 s where
    # its 2205 sample frames last 0.05 s).
    (WAVE_RIFF, ("codec", "sample_frames"), (FFPROBE, MEDIAINFO), {}),
    (WAVE_RIFF, ("duration",), (FFPROBE,), {"tolerance": 0.000001}),
    (WAVE_RIFF, ("duration",), (MEDIAINFO,), {"tolerance": 0.0006}),
    # The data chunk's size, which MediaInfo calls the stream's size.
    (WAVE_RIFF, ("data_size",), (MEDIAINFO,), {}),
    # The fact chunk's count, which is ffprobe's length in sample frames.
    (WITH_FACT, ("fact_samples",), (FFPROBE,), {"theirs": "sample_frames"}),
    # Broadcast Wave. exiftool's UMID is its hex with a zero second half
    # left out, made whole again (peers.whole_umid); it has no loudness.
    (BEXT, ("description", "originator", "originator_reference", "origination_date", "origination_time",
            "time_reference", "bwf_version", "umid", "coding_history"), (EXIFTOOL,), {}),
    (BEXT, ("description", "originator", "originator_reference", "origination_date", "origination_time",
            "time_reference", "bwf_version", "coding_history"), (MEDIAINFO,), {}),
    (BEXT, ("description", "originator", "originator_reference", "origination_date", "origination_time",
            "time_reference", "coding_history"), (FFPROBE,), {}),
    (("ffmpeg-bext2-ixml.wav",), ("loudness_value", "loudness_range", "max_true_peak_level",
                                  "max_momentary_loudness", "max_short_term_loudness"), (MEDIAINFO,), {}),
    # iXML: riffmeta's text as XML, against the elements exiftool reads.
    (("ffmpeg-bext2-ixml.wav",), ("ixml",), (EXIFTOOL,), {"theirs": "ixml_elements"}),
    # RF64 and RIFX: the format as in RIFF, the data's size and frames from
    # ds64 or big-endian sizes, the container by its id.
    # MediaInfo and exiftool do not read RIFX.
    (RF64, ("channels", "sample_rate", "bits_per_sample"), ALL, {}),
    (RIFX, ("channels", "sample_rate", "bits_per_sample"), (FFPROBE,), {}),
    (RF64, ("data_size",), (MEDIAINFO,), {}),
    (RF64, ("data_size", "sample_frames"), (EXIFTOOL,), {}),
    (RF64 + RIFX, ("sample_frames",), (FFPROBE,), {}),
    (RF64 + RIFX, ("duration",), (FFPROBE,), {"tolerance": 1e-6}),
    (RF64, ("container",), (MEDIAINFO, EXIFTOOL), {}),
    # INFO next to bext and ID3.
    (("mutagen-id3v23-utf16.wav",), ("title",), (EXIFTOOL,), {}),
    # Each ID3 frame, in every version and encoding; the album artist where
    # the writer was given one (not in the version 2.2 tag).
    # ffprobe and MediaInfo merge INFO and ID3 texts: only the files without INFO.
    (ID3 + ID3_OTHERS, ID3_FIELDS, (EXIFTOOL,), {}),
    (ID3 + ID3_OTHERS[1:], ("id3.album_artist",), (EXIFTOOL,), {}),
    (ID3_ONLY, ID3_FIELDS, (FFPROBE, MEDIAINFO), {}),
    (ID3_ONLY[:-1], ("id3.album_artist",), (FFPROBE, MEDIAINFO), {}),
    # AVI: the main header's frame size, each stream's and its audio format.
    (AVI_VIDEO, ("frame_width", "frame_height"), (EXIFTOOL,), {}),
    (AVI_VIDEO, ("stream1.frame_width", "stream1.frame_height"), (FFPROBE, MEDIAINFO), {}),
    (("ffmpeg-streams-2.avi", "ffmpeg-streams-3.avi", "ffmpeg-streams-4.avi"),
     ("stream2.channels", "stream2.sample_rate"), (FFPROBE, MEDIAINFO), {}),
    (("ffmpeg-streams-3.avi", "ffmpeg-streams-4.avi"), ("stream3.channels", "stream3.sample_rate"),
     (FFPROBE, MEDIAINFO), {}),
    (("ffmpeg-streams-4.avi",), ("stream4.channels", "stream4.sample_rate"), (FFPROBE, MEDIAINFO), {}),
    (("ffmpeg-mp3-only.avi",), ("stream1.channels", "stream1.sample_rate"), (FFPROBE, MEDIAINFO), {}),
    # AVI: the main header's counts, rate and duration (its frames times its
    # time per frame; ffprobe's file duration is its longest stream's, so
    # ffprobe's first stream is held against it).
    (AVI_VIDEO + ("ffmpeg-mp3-only.avi",), ("stream_count",), ALL, {}),
    (AVI_VIDEO, ("total_frames",), (MEDIAINFO, EXIFTOOL), {}),
    (AVI_VIDEO, ("total_frames",), (FFPROBE,), {"theirs": "stream1.total_frames"}),
    (AVI_VIDEO, ("frame_rate",), (EXIFTOOL,), {"tolerance": 1e-9}),
    (AVI_VIDEO, ("duration",), (EXIFTOOL,), {"tolerance": 1e-6}),
    (AVI_VIDEO, ("duration",), (FFPROBE,), {"theirs": "stream1.duration", "tolerance": 1e-4}),
    (AVI_VIDEO_ONLY, ("duration",), (MEDIAINFO,), {"tolerance": 0.001}),
    (("ffmpeg-idit.avi",), ("date_time_original",), (MEDIAINFO, EXIFTOOL), {}),
    # Each stream's type, codec, rate, bits and duration (MediaInfo rounds
    # rates and durations to thousandths).
    (AVI_VIDEO, ("stream1.stream_type", "stream1.stream_codec"), (FFPROBE, MEDIAINFO), {}),
    (AVI_VIDEO, ("stream1.frame_rate",), (FFPROBE,), {"tolerance": 1e-9}),
    (AVI_VIDEO, ("stream1.frame_rate",), (MEDIAINFO,), {"tolerance": 0.001}),
    (AVI_VIDEO, ("stream1.duration",), (FFPROBE,), {"tolerance": 0.0005}),
    (AVI_VIDEO, ("stream1.duration",), (MEDIAINFO,), {"tolerance": 0.001}),
]
# Each audio stream: (files, stream number, its codec). ffprobe gives no
# duration of a PCM or ADPCM stream in AVI.
AVI_AUDIO = [
    (("ffmpeg-streams-2.avi", "ffmpeg-streams-3.avi", "ffmpeg-streams-4.avi"), 2, "pcm"),
    (("ffmpeg-streams-3.avi", "ffmpeg-streams-4.avi"), 3, "mp3"),
    (("ffmpeg-streams-4.avi",), 4, "adpcm"),
    (("ffmpeg-mp3-only.avi",), 1, "mp3"),
]
for files, n, codec in AVI_AUDIO:
    TABLE += [
        (files, (f"stream{n}.stream_type", f"stream{n}.stream_codec", f"stream{n}.bits_per_sample"), (FFPROBE,), {}),
        (files, (f"stream{n}.stream_type", f"stream{n}.duration"), (MEDIAINFO,), {"tolerance": 0.001}),
    ]
    if codec == "mp3":
        TABLE.append((files, (f"stream{n}.duration",), (FFPROBE,), {"tolerance": 0.0005}))
    if codec != "mp3":
        TABLE.append((files, (f"stream{n}.bits_per_sample",), (MEDIAINFO,), {}))

# (file, riffmeta key, peer): (what the bytes hold, what the peer says, why).
# None: the peer gives no value.
KNOWN = {
    # bext: the coding history ends in CR LF (bytes 0D 0A at file offset
    # 0x2C2, then the zero byte); MediaInfo leaves the line end out.
    ("ffmpeg-bext.wav", "coding_history", MEDIAINFO): ("A=PCM,F=48000,W=24,M=mono,T=riffmeta\r\n",
                                                       "A=PCM,F=48000,W=24,M=mono,T=riffmeta",
                                                       "MediaInfo drops the coding history's last line end"),
    ("ffmpeg-bext2-ixml.wav", "coding_history", MEDIAINFO): ("A=PCM,F=48000,W=24,M=mono,T=riffmeta\r\n",
                                                             "A=PCM,F=48000,W=24,M=mono,T=riffmeta",
                                                             "MediaInfo drops the coding history's last line end"),
    # fmt: tag 0x0055, nAvgBytesPerSec 0 (bytes 28-31 of the file are 00 00
    # 00 00): ffmpeg leaves it for its MP3 encoder. ffprobe shows the
    # stream's bit rate instead, 128 kbit/s.
    ("ffmpeg-mp3.wav", "byte_rate", FFPROBE): (0, 16000, "ffprobe shows the MP3 stream's rate, not the header's 0"),
    # fmt: wBitsPerSample 0 for MP3 and GSM; MediaInfo shows no bit depth.
    ("ffmpeg-mp3.wav", "bits_per_sample", MEDIAINFO): (0, None, "MediaInfo hides a bit depth of 0"),
    ("sox-gsm.wav", "bits_per_sample", MEDIAINFO): (0, None, "MediaInfo hides a bit depth of 0"),
    # data: declared sizes 5433 and 551, odd; MediaInfo counts the pad byte
    # that follows an odd chunk.
    ("ffmpeg-mp3.wav", "data_size", MEDIAINFO): (5433, 5434, "MediaInfo counts the pad byte"),
    ("ffmpeg-pcm-u8.wav", "data_size", MEDIAINFO): (551, 552, "MediaInfo counts the pad byte"),
    ("ffmpeg-pcm-u8.wav", "sample_frames", MEDIAINFO): (551, 552, "MediaInfo counts the pad byte as a sample"),
    # MediaInfo gives no length for MP3 in WAVE (fact: 14335 sample frames).
    ("ffmpeg-mp3.wav", "sample_frames", MEDIAINFO): (14335, None, "MediaInfo gives no count for MP3 in WAVE"),
    ("ffmpeg-mp3.wav", "duration", MEDIAINFO): (14335 / 44100, None, "MediaInfo gives no duration for MP3 in WAVE"),
    # ADPCM and GSM: MediaInfo divides the data size by the byte rate and
    # leaves the fact chunk's count aside. ffmpeg-adpcm-ms.wav: fact 5060
    # (c4 13 00 00 at offset 78), data 5120 bytes at 16000 bytes a second:
    # 0.32 s, 7056 frames at 22050 Hz, where 5060 frames last 0.2295 s.
    ("ffmpeg-adpcm-ms.wav", "sample_frames", MEDIAINFO): (5060, 7056, "MediaInfo: data size / byte rate"),
    ("ffmpeg-adpcm-ms.wav", "duration", MEDIAINFO): (5060 / 22050, 0.32, "MediaInfo: data size / byte rate"),
    ("ffmpeg-adpcm-ima.wav", "sample_frames", MEDIAINFO): (4082, 2048, "MediaInfo: data size / byte rate"),
    ("ffmpeg-adpcm-ima.wav", "duration", MEDIAINFO): (4082 / 16000, 0.128, "MediaInfo: data size / byte rate"),
    ("sox-adpcm-ima.wav", "sample_frames", MEDIAINFO): (1600, 2024, "MediaInfo: data size / byte rate"),
    ("sox-adpcm-ima.wav", "duration", MEDIAINFO): (0.2, 0.253, "MediaInfo: data size / byte rate"),
    ("sox-adpcm-ms.wav", "sample_frames", MEDIAINFO): (2205, 2503, "MediaInfo: data size / byte rate"),
    ("sox-adpcm-ms.wav", "duration", MEDIAINFO): (0.2, 0.227, "MediaInfo: data size / byte rate"),
    # sox-gsm.wav: fact 1600 (40 06 00 00), data 326 bytes at 1625 a second.
    ("sox-gsm.wav", "sample_frames", MEDIAINFO): (1600, 1608, "MediaInfo: data size / byte rate"),
    ("sox-gsm.wav", "duration", MEDIAINFO): (0.2, 0.201, "MediaInfo: data size / byte rate"),
    # RIFX, extensible format (fmt bytes 20-21 FF FE), 1 channel, 48000 Hz,
    # 24 bits, 7200 data bytes: ffprobe stops at "Not yet implemented" for
    # the extensible format in RIFX and gives no stream.
    ("sox-rifx-s24.wav", "channels", FFPROBE): (1, None, "ffprobe reads no extensible RIFX format"),
    ("sox-rifx-s24.wav", "sample_rate", FFPROBE): (48000, None, "ffprobe reads no extensible RIFX format"),
    ("sox-rifx-s24.wav", "bits_per_sample", FFPROBE): (24, None, "ffprobe reads no extensible RIFX format"),
    ("sox-rifx-s24.wav", "sample_frames", FFPROBE): (2400, None, "ffprobe reads no extensible RIFX format"),
    ("sox-rifx-s24.wav", "duration", FFPROBE): (0.05, None, "ffprobe reads no extensible RIFX format"),
    # strf: biCompression 0 (bytes 00 00 00 00), uncompressed RGB, which
    # riffmeta names; ffprobe and MediaInfo show the code's four bytes.
    ("ffmpeg-raw-30.avi", "stream1.stream_codec", FFPROBE): ("RGB", "[0][0][0][0]", "ffprobe shows the bytes of code 0"),
    ("ffmpeg-raw-60.avi", "stream1.stream_codec", FFPROBE): ("RGB", "[0][0][0][0]", "ffprobe shows the bytes of code 0"),
    ("ffmpeg-raw-30.avi", "stream1.stream_codec", MEDIAINFO): ("RGB", "0x00000000", "MediaInfo shows code 0 in hex"),
    ("ffmpeg-raw-60.avi", "stream1.stream_codec", MEDIAINFO): ("RGB", "0x00000000", "MediaInfo shows code 0 in hex"),
    # strh of the IMA ADPCM stream: scale 2041, rate 16000, length 4 (blocks
    # of 1024 bytes, one channel: a 4-byte header holding one sample and
    # 1020 bytes of two samples each, 2041 samples), so 8164 samples, 0.51025 s.
    # MediaInfo counts 8032 samples, 0.502 s.
    ("ffmpeg-streams-4.avi", "stream4.duration", MEDIAINFO): (0.51025, 0.502,
                                                              "MediaInfo counts 2008 samples in a 2041-sample block"),
}

# ID3 frames that a peer does not read at all, from the bytes: each value as
# the writer was given it (make_writers.sh).
ID3_GIVEN = {"id3.title": "Tïtle ünïcode", "id3.artist": "Ärtist", "id3.album": "Älbum", "id3.track": "7/12",
             "id3.genre": "Ambient", "id3.comments": "Cömment", "id3.composer": "Cömposer",
             "id3.album_artist": "Älbum Ärtist"}
KID3_GIVEN = {"id3.title": "Kïd Tïtle", "id3.artist": "Kïd Ärtist", "id3.album": "Plain Album", "id3.track": "5",
              "id3.date": "2022", "id3.genre": "Pop", "id3.comments": "Kïd cömment", "id3.composer": "Cömposer",
              "id3.album_artist": "Band"}
for name, given, peer, why in (
        # The chunk id at the file's offset 0x2C is "ID3 " (TagLib's spelling), not "id3 ".
        ("mutagen-id3v24-upper.wav", dict(ID3_GIVEN, **{"id3.date": "2020-03-04"}), EXIFTOOL,
         "exiftool reads no tag in a chunk spelled \"ID3 \""),
        ("kid3-id3v23.wav", KID3_GIVEN, EXIFTOOL, "exiftool reads no tag in a chunk spelled \"ID3 \""),
        # Header flags 0x40 and the extended header 00 00 00 06, 00 00, 00 00 00 10:
        # its size (6, not counting itself), no flags, 16 bytes of padding.
        ("handmade-id3v23-extended.wav", dict(ID3_GIVEN, **{"id3.date": "2022"}), EXIFTOOL,
         "exiftool reads no frame after a version 2.3 extended header"),
        # Header flags 0x40 and the extended header 00 00 00 06, 01, 00: its
        # syncsafe size (6, counting itself), one flag byte, no flags.
        ("handmade-id3v24-extended.wav", dict(ID3_GIVEN, **{"id3.date": "2022"}), MEDIAINFO,
         "MediaInfo reads no frame after a version 2.4 extended header")):
    for key, value in given.items():
        KNOWN[(name, key, peer)] = (value, None, why)
# The whole 2.3 tag unsynchronised: each UTF-16 byte order mark FF FE is
# stored FF 00 FE, and the frame sizes count the bytes before that (as
# exiftool, mutagen and TagLib read them). ffprobe counts the stored bytes,
# loses each frame's last byte and then every frame after the first.
for key, value in dict(ID3_GIVEN, **{"id3.date": "2022"}).items():
    KNOWN[("handmade-id3v23-unsync.wav", key, FFPROBE)] = (
        value, "Tïtle ünïcod" if key == "id3.title" else None,
        "ffprobe counts an unsynchronised 2.3 tag's frame sizes in stored bytes")
# Version 2.2's TCM frame holds "Composer 22"; ffprobe names no field for it.
KNOWN[("handmade-id3v22.wav", "id3.composer", FFPROBE)] = ("Composer 22", None, "ffprobe does not read TCM")


def check(corpus, tool, peer):
    left_out = set()
    listing = os.path.join(corpus, peers.LEFT_OUT_LIST)
    if os.path.exists(listing):
        with open(listing, encoding="utf-8") as f:
            left_out = {line.strip() for line in f if line.strip()}
    names = sorted({name for files, _, row_peers, _ in TABLE if peer in row_peers for name in files})
    present = [n for n in names if n not in left_out]
    for name in sorted(set(names) & left_out):
        print(f"skipped: {name} (make_writers.sh left it out: its writer is not installed)")
    paths = [os.path.join(corpus, n) for n in present]
    missing = [p for p in paths if not os.path.exists(p)]
    if missing:
        print(f"FAIL: make_writers.sh did not write {', '.join(missing)}")
        return 0, len(missing)
    ours = peers.riffmeta(tool, paths)
    theirs = peers.peer_values(peer, paths)
    passed = failed = 0
    for files, keys, row_peers, options in TABLE:
        if peer not in row_peers:
            continue
        for name in files:
            if name in left_out:
                continue
            path = os.path.join(corpus, name)
            for key in keys:
                mine = ours[path].get(key)
                other = theirs[path].get(options.get("theirs", key))
                known = KNOWN.get((name, key, peer))
                if known:
                    expected, peer_says, why = known
                    ok = mine is not None and peers.same(mine, expected) and (
                        other is None if peer_says is None else peers.same(other, peer_says))
                    detail = f"riffmeta {mine!r} (the bytes: {expected!r}), {peer} {other!r} ({why}: {peer_says!r})"
                else:
                    ok = mine is not None and other is not None and peers.same(
                        mine, other, options.get("tolerance", 0))
                    detail = f"riffmeta {mine!r}, {peer} {other!r}"
                if not ok and "error" in ours[path]:
                    detail += f" (riffmeta: {ours[path]['error']})"
                print(f"{'ok' if ok else 'FAIL'}: {name} {key}: {detail}")
                passed += ok
                failed += not ok
    return passed, failed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--peer", required=True, choices=peers.PEERS)
    parser.add_argument("--tool", required=True)
    parser.add_argument("--corpus", required=True)
    args = parser.parse_args()
    if not peers.installed(args.peer):
        print(f"skipped: {peers.PEER_PROGRAMS[args.peer]} is not installed (scripts/setup.sh installs it)")
        return 77
    passed, failed = check(args.corpus, args.tool, args.peer)
    print(f"{passed} passed, {failed} failed")
    return 1 if failed or not passed else 0


if __name__ == "__main__":
    sys.exit(main())
