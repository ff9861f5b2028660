"""What riffmeta and three other readers (ffprobe, MediaInfo, exiftool) say
about the same files, each in riffmeta's terms: one dict per file from a
key to a value. A file-level key is riffmeta's property name ("duration");
a stream's is "streamN.name" with riffmeta's stream number (ffprobe's index
+ 1); an ID3 tag's is "id3.name". Each peer's reading of its own output is
here, once, for the oracle tests (oracle_test.py) and the agreement report
(agreement.py); the conversions say where a peer counts otherwise.
"""
import json
import os
import re
import shutil
import subprocess
from decimal import Decimal
from fractions import Fraction

PEERS = ("ffprobe", "mediainfo", "exiftool")
# make_writers.sh names here the files whose writer it did not find.
LEFT_OUT_LIST = "LEFT-OUT.txt"
PEER_PROGRAMS = {"ffprobe": "ffprobe", "mediainfo": "mediainfo", "exiftool": "exiftool"}


def installed(peer):
    return shutil.which(PEER_PROGRAMS[peer]) is not None


def run(args):
    return subprocess.run(args, check=False, capture_output=True, timeout=300).stdout


# ---- riffmeta ---------------------------------------------------------------

def riffmeta_values(record):
    """One file's riffmeta --json object as keys and values. A key met again
    (a second INFO list, a second format chunk) is key.2, key.3, as in the
    CSV."""
    values = {}
    for prop in record.get("properties", []):
        key = prop["name"]
        if prop.get("source") == "id3":
            key = "id3." + key
        if prop.get("scope") == "stream":
            key = f"stream{prop['stream']}.{key}"
        repeat, name = 1, key
        while name in values:
            repeat += 1
            name = f"{key}.{repeat}"
        values[name] = prop["value"]
    for key in ("container",):
        if key in record:
            values.setdefault(key, record[key])
    # The format tag as ffprobe and MediaInfo give it: the subformat's for
    # the extensible format.
    if "subformat_tag" in values or "format_tag" in values:
        values["wave_tag"] = values.get("subformat_tag", values.get("format_tag"))
    return values


def riffmeta(tool, files):
    """{path: values} from one riffmeta --json run; a file riffmeta failed
    on maps to {"error": text}."""
    records = json.loads(run([tool, "--json", *files]) or b"[]")
    result = {}
    for record in records:
        if record.get("ok"):
            result[record["path"]] = riffmeta_values(record)
        else:
            result[record["path"]] = {"error": record.get("error")}
    return result


def top_chunks(path):
    """The ids of a file's top-level chunks ("LIST" as "LIST INFO"), read
    from its bytes: for peers that merge several sources into one set of
    tags, so that a value is taken as an ID3 tag's only where the file has
    no other source of it."""
    ids = set()
    with open(path, "rb") as f:
        head = f.read(12)
        order = ">" if head[:4] == b"RIFX" else "<"
        size = os.path.getsize(path)
        pos = 12
        while pos + 8 <= size:
            f.seek(pos)
            header = f.read(12)
            cid, length = header[:4], int.from_bytes(header[4:8], "big" if order == ">" else "little")
            ids.add(cid.decode("latin-1") + (" " + header[8:12].decode("latin-1") if cid == b"LIST" else ""))
            pos += 8 + length + (length & 1)
    return ids


def id3_only(path):
    """Whether a file's only tags are ID3's (no INFO list, no bext)."""
    chunks = top_chunks(path)
    return bool(chunks & {"id3 ", "ID3 "}) and not chunks & {"LIST INFO", "bext"}


ID3_KEYS = ("title", "artist", "album", "track", "date", "genre", "comment", "composer", "album_artist")
# riffmeta's name of an ID3 field where it is not ffprobe's tag name: the
# comment is "comments", as INFO's is.
ID3_NAMES = {"comment": "comments"}


def whole_umid(digits):
    """A bext UMID as riffmeta gives it, its 64 bytes in 128 hex digits:
    ffprobe and exiftool leave out the second 32 bytes when they are zero."""
    digits = str(digits).upper()
    return digits + "0" * 64 if len(digits) == 64 else digits


# ---- ffprobe ----------------------------------------------------------------

def rate(text):
    """ffprobe's "30000/1001" as a number; None for its "0/0"."""
    value = Fraction(text) if text and not text.startswith("0/") else None
    return float(value) if value is not None else None


# ffprobe's codec names, as riffmeta's codec table names the format tags.
FFPROBE_CODECS = {
    "pcm_u8": "PCM", "pcm_s16le": "PCM", "pcm_s24le": "PCM", "pcm_s32le": "PCM", "pcm_s16be": "PCM",
    "pcm_s24be": "PCM", "pcm_s32be": "PCM", "pcm_f32le": "IEEE float", "pcm_f64le": "IEEE float",
    "pcm_alaw": "A-law", "pcm_mulaw": "µ-law", "adpcm_ms": "MS ADPCM", "adpcm_ima_wav": "IMA ADPCM",
    "mp3": "MP3", "gsm_ms": "GSM 6.10",
}
STREAM_TYPES = {"video": "video", "audio": "audio", "subtitle": "text", "data": "midi"}


def ffprobe_file(path):
    probe = json.loads(run(["ffprobe", "-v", "error", "-show_streams", "-show_format", "-of", "json", path]) or b"{}")
    streams, fmt = probe.get("streams", []), probe.get("format", {})
    values = {}
    number = lambda text: float(text) if text not in (None, "N/A") else None
    if fmt.get("format_name") == "wav" and streams:
        s = streams[0]
        values.update(channels=s.get("channels"), sample_rate=int(s["sample_rate"]),
                      bits_per_sample=s.get("bits_per_sample"), wave_tag=int(s["codec_tag"], 16),
                      codec=FFPROBE_CODECS.get(s["codec_name"], s["codec_name"]),
                      duration=number(fmt.get("duration")))
        # Its time base is one sample frame.
        if s.get("time_base") == f"1/{s['sample_rate']}" and "duration_ts" in s:
            values["sample_frames"] = s["duration_ts"]
        if s.get("bit_rate"):
            values["byte_rate"] = int(s["bit_rate"]) // 8
        tags = fmt.get("tags", {})
        # The bext fields, under ffmpeg's names for them.
        for theirs, ours in (("comment", "description"), ("encoded_by", "originator"),
                             ("originator_reference", "originator_reference"), ("date", "origination_date"),
                             ("creation_time", "origination_time"), ("coding_history", "coding_history")):
            if theirs in tags:
                values[ours] = tags[theirs]
        if "time_reference" in tags:
            values["time_reference"] = int(tags["time_reference"])
        if "umid" in tags:
            values["umid"] = whole_umid(tags["umid"].removeprefix("0x"))
        # ffprobe merges INFO, bext and ID3 into one set of tags.
        if id3_only(path):
            for key in ID3_KEYS:
                if key in tags:
                    values["id3." + ID3_NAMES.get(key, key)] = tags[key]
    elif fmt.get("format_name") == "avi":
        values["stream_count"] = fmt.get("nb_streams")
        values["duration"] = number(fmt.get("duration"))
        for s in streams:
            key = f"stream{s['index'] + 1}."
            values[key + "stream_type"] = STREAM_TYPES.get(s["codec_type"], s["codec_type"])
            if s["codec_type"] == "video":
                values[key + "stream_codec"] = s.get("codec_tag_string")
                values[key + "frame_rate"] = rate(s.get("r_frame_rate"))
                values[key + "frame_width"] = s.get("width")
                values[key + "frame_height"] = s.get("height")
                if "nb_frames" in s:
                    values[key + "total_frames"] = int(s["nb_frames"])
            elif s["codec_type"] == "audio":
                values[key + "stream_codec"] = FFPROBE_CODECS.get(s["codec_name"], s["codec_name"])
                values[key + "wave_tag"] = int(s["codec_tag"], 16)
                values[key + "channels"] = s.get("channels")
                values[key + "sample_rate"] = int(s["sample_rate"])
                values[key + "bits_per_sample"] = s.get("bits_per_sample")
            if s.get("duration") not in (None, "N/A"):
                values[key + "duration"] = float(s["duration"])
    return {k: v for k, v in values.items() if v is not None}


# ---- MediaInfo --------------------------------------------------------------

# MediaInfo's format and profile (or format tag), as riffmeta names the
# codec. MediaInfo files A-law and µ-law under ADPCM, with a profile.
MEDIAINFO_CODECS = {("PCM", None): "PCM", ("PCM", "Float"): "IEEE float", ("ADPCM", "A-Law"): "A-law",
                    ("ADPCM", "U-Law"): "µ-law", ("ADPCM", 2): "MS ADPCM", ("ADPCM", 0x11): "IMA ADPCM",
                    ("MPEG Audio", "Layer 3"): "MP3", ("GSM 6.10", None): "GSM 6.10"}


def mediainfo_track(track, prefix, values):
    """The fields of one MediaInfo track under `prefix` ("" or "streamN.")."""
    kind = track["@type"]
    number = lambda key: float(track[key]) if key in track else None
    integer = lambda key: int(track[key]) if key in track and track[key].isdigit() else None
    if kind == "Audio":
        values[prefix + "channels"] = integer("Channels")
        values[prefix + "sample_rate"] = integer("SamplingRate")
        values[prefix + "bits_per_sample"] = integer("BitDepth")
        values[prefix + "sample_frames"] = integer("SamplingCount")
        values[prefix + "data_size"] = integer("StreamSize")
        codec_id = track.get("CodecID", "")
        # A plain tag in hex, or the extensible format's GUID.
        if re.fullmatch(r"[0-9A-Fa-f]{1,4}", codec_id):
            values[prefix + "wave_tag"] = int(codec_id, 16)
        elif re.fullmatch(r"[0-9A-Fa-f]{8}-0000-0010-8000-00AA00389B71", codec_id):
            values[prefix + "wave_tag"] = int(codec_id[:8], 16)
        fmt = track.get("Format")
        detail = track.get("Format_Profile") or track.get("Format_Settings_Sign")
        detail = None if detail in ("Signed", "Unsigned") else detail
        codec = MEDIAINFO_CODECS.get((fmt, detail)) or MEDIAINFO_CODECS.get((fmt, values.get(prefix + "wave_tag")))
        values[prefix + ("stream_codec" if prefix else "codec")] = codec
        if track.get("BitRate_Mode") == "CBR" and integer("BitRate") is not None:
            values[prefix + "byte_rate"] = integer("BitRate") // 8
        extra = track.get("extra", {})
        for theirs, ours in (("LoudnessValue", "loudness_value"), ("LoudnessRange", "loudness_range"),
                             ("MaxTruePeakLevel", "max_true_peak_level"),
                             ("MaxMomentaryLoudness", "max_momentary_loudness"),
                             ("MaxShortTermLoudness", "max_short_term_loudness")):
            if theirs in extra:
                values[prefix + ours] = float(extra[theirs])
        # The bext time reference, which MediaInfo shows as seconds.
        if track.get("Delay_Source") == "Container (bext)" and integer("SamplingRate"):
            values["time_reference"] = round(float(track["Delay"]) * integer("SamplingRate"))
    elif kind == "Video":
        values[prefix + "frame_rate"] = number("FrameRate")
        values[prefix + "total_frames"] = integer("FrameCount")
        values[prefix + "stream_codec"] = track.get("CodecID")
        values[prefix + "frame_width"] = integer("Width")
        values[prefix + "frame_height"] = integer("Height")
    if prefix:
        values[prefix + "stream_type"] = {"Audio": "audio", "Video": "video", "Text": "text"}.get(kind)
        values[prefix + "duration"] = number("Duration")


def mediainfo_file(path, media):
    values = {}
    tracks = media.get("track", [])
    general = next((t for t in tracks if t["@type"] == "General"), {})
    is_avi = general.get("Format") == "AVI"
    if "Duration" in general:
        values["duration"] = float(general["Duration"])
    if general.get("Format") == "Wave":
        values["container"] = general.get("Format_Profile", "RIFF")
    if is_avi:
        counts = [int(general[k]) for k in ("VideoCount", "AudioCount", "TextCount") if k in general]
        values["stream_count"] = sum(counts) if counts else None
        values["total_frames"] = int(general["FrameCount"]) if "FrameCount" in general else None
        if "Mastered_Date" in general:
            values["date_time_original"] = general["Mastered_Date"]
    for track in tracks:
        if track["@type"] == "General":
            continue
        if is_avi:
            # StreamOrder is the stream's index in the file; MediaInfo leaves
            # it out for some audio streams, where its ID is the same number.
            order = track.get("StreamOrder", track.get("ID"))
            if order is not None and order.isdigit():
                mediainfo_track(track, f"stream{int(order) + 1}.", values)
        elif track["@type"] == "Audio":
            mediainfo_track(track, "", values)
            values.pop("duration", None)
            if "Duration" in track:
                values["duration"] = float(track["Duration"])
    # The bext and ID3 fields of the General track.
    extra = general.get("extra", {})
    for theirs, ours in (("Description", "description"), ("Producer", "originator"),
                         ("Encoded_Library_Settings", "coding_history")):
        if theirs in general and "bext_Present" in extra:
            values[ours] = general[theirs]
    if "Producer_Reference" in extra:
        values["originator_reference"] = extra["Producer_Reference"]
    if "bext_Version" in extra:
        values["bwf_version"] = int(extra["bext_Version"])
    if "Encoded_Date" in general and "bext_Present" in extra:
        date, _, time = general["Encoded_Date"].partition(" ")
        values["origination_date"], values["origination_time"] = date, time or None
    # MediaInfo, too, merges INFO and ID3 tags.
    if not id3_only(path):
        return {k: v for k, v in values.items() if v is not None}
    for theirs, ours in (("Title", "title"), ("Performer", "artist"), ("Album", "album"), ("Genre", "genre"),
                         ("Comment", "comments"), ("Composer", "composer"), ("Album_Performer", "album_artist"),
                         ("Recorded_Date", "date")):
        if theirs in general:
            values["id3." + ours] = general[theirs]
    if "Track_Position" in general:
        total = general.get("Track_Position_Total")
        values["id3.track"] = general["Track_Position"] + (f"/{total}" if total else "")
    return {k: v for k, v in values.items() if v is not None}


# ---- exiftool ---------------------------------------------------------------

def exiftool_file(tags):
    """exiftool -j -n -G1 for one file. Its RIFF group holds the WAVE format,
    bext and AVI headers, ID3v2_N the ID3 tags, XML the iXML elements."""
    values = {}
    tags = {k: (v if k.startswith("XML:") or not isinstance(v, Decimal) else float(v)) for k, v in tags.items()}
    riff = {k[5:]: v for k, v in tags.items() if k.startswith("RIFF:")}
    # In an AVI these are the last audio stream's, under no stream number.
    if tags.get("File:FileType") != "AVI":
        for theirs, ours in (("NumChannels", "channels"), ("SampleRate", "sample_rate"),
                             ("BitsPerSample", "bits_per_sample"), ("AvgBytesPerSec", "byte_rate"),
                             ("Encoding", "format_tag")):
            if theirs in riff:
                values[ours] = riff[theirs]
    for theirs, ours in (("Description", "description"), ("Originator", "originator"),
                         ("OriginatorReference", "originator_reference"), ("TimeReference", "time_reference"),
                         ("BWFVersion", "bwf_version"), ("CodingHistory", "coding_history"),
                         ("FrameRate", "frame_rate"), ("FrameCount", "total_frames"),
                         ("StreamCount", "stream_count"), ("ImageWidth", "frame_width"),
                         ("ImageHeight", "frame_height"), ("Title", "title"), ("Artist", "artist"),
                         ("Comment", "comments"), ("Software", "software"), ("Genre", "genre")):
        if theirs in riff:
            values[ours] = riff[theirs]
    if "BWF_UMID" in riff:
        values["umid"] = whole_umid(riff["BWF_UMID"])
    # bext's date and time, which exiftool joins as "2024:05:17 13:45:10";
    # an AVI's IDIT, which it shows in the same form.
    if "DateTimeOriginal" in riff:
        date, _, time = str(riff["DateTimeOriginal"]).partition(" ")
        if "description" in values or "originator" in values or "time_reference" in values:
            values["origination_date"], values["origination_time"] = date.replace(":", "-"), time
        else:
            values["date_time_original"] = f"{date.replace(':', '-')} {time}".strip()
    if str(tags.get("File:FileType", "")).startswith("WAV"):
        values["container"] = "RF64" if tags["File:FileType"] == "WAV (RF64)" else "RIFF"
    # An RF64 file's sizes and sample count from its ds64 chunk.
    for theirs, ours in (("DataSize64", "data_size"), ("NumberOfSamples64", "sample_frames")):
        if theirs in riff:
            values[ours] = riff[theirs]
    if "Composite:Duration" in tags:
        values["duration"] = float(tags["Composite:Duration"])
    for group in ("ID3v2_2", "ID3v2_3", "ID3v2_4"):
        for theirs, ours in (("Title", "title"), ("Artist", "artist"), ("Album", "album"), ("Track", "track"),
                             ("Year", "date"), ("RecordingTime", "date"), ("Genre", "genre"),
                             ("Comment", "comments"), ("Composer", "composer"), ("Band", "album_artist")):
            if f"{group}:{theirs}" in tags:
                values["id3." + ours] = str(tags[f"{group}:{theirs}"])
    # exiftool shows a recording time's date as 2020:03:04.
    if "id3.date" in values:
        values["id3.date"] = values["id3.date"][:10].replace(":", "-") + values["id3.date"][10:]
    xml = {k[4:]: v for k, v in tags.items() if k.startswith("XML:")}
    if xml:
        values["ixml_elements"] = {k: str(v) for k, v in xml.items()}
    return values


def ixml_elements(text):
    """An iXML document's leaf elements in exiftool's naming (BwfxmlScene for
    <BWFXML><SCENE>), for comparing riffmeta's ixml text with exiftool."""
    import xml.etree.ElementTree as ElementTree

    elements = {}

    def walk(node, path):
        name = path + node.tag.replace("_", " ").title().replace(" ", "")
        if len(node) == 0:
            elements[name] = (node.text or "").strip()
        for child in node:
            walk(child, name)

    try:
        walk(ElementTree.fromstring(text.encode("utf-8")), "")
    except ElementTree.ParseError:
        return None
    return elements


# ---- all peers --------------------------------------------------------------

def peer_values(peer, files):
    """{path: values} for `files` from one peer, in one or a few runs."""
    result = {}
    if peer == "ffprobe":
        for path in files:
            result[path] = ffprobe_file(path)
    elif peer == "mediainfo":
        out = json.loads(run(["mediainfo", "--Output=JSON", *files]) or b"[]")
        for entry in out if isinstance(out, list) else [out]:
            media = entry.get("media") or {}
            if "@ref" in media:
                result[media["@ref"]] = mediainfo_file(media["@ref"], media)
    elif peer == "exiftool":
        # Decimals, so that an iXML element "2.10" stays as written.
        out = json.loads(run(["exiftool", "-j", "-n", "-G1", "-charset", "RIFF=UTF8", *files]) or b"[]",
                         parse_float=Decimal)
        for tags in out:
            result[tags["SourceFile"]] = exiftool_file(tags)
    for path in files:
        result.setdefault(path, {})
    return result


def files_in(folder):
    return sorted(os.path.join(folder, name) for name in os.listdir(folder)
                  if os.path.isfile(os.path.join(folder, name)) and name != LEFT_OUT_LIST)


def repeats(values, key):
    """A key's values: key, key.2, key.3, ..."""
    found, repeat = [], 1
    name = key
    while name in values:
        found.append(values[name])
        repeat += 1
        name = f"{key}.{repeat}"
    return found


def same(ours, theirs, tolerance=0):
    """Whether two values agree: numbers within `tolerance`, texts as they
    are; riffmeta's iXML text against exiftool's elements of it."""
    if isinstance(theirs, dict):
        return isinstance(ours, str) and ixml_elements(ours) == theirs
    if isinstance(ours, bool) or isinstance(theirs, bool):
        return ours == theirs
    if isinstance(ours, (int, float)) and isinstance(theirs, (int, float)):
        return abs(ours - theirs) <= tolerance
    return ours == theirs
