"""to_records and to_dataframe: the generated corpus's frame against the
manifest its generator wrote, the grouping of streams, and dtypes that
stay the same whatever the files hold."""

import csv
import io
import os
import re
import struct
import subprocess
import types

import numpy as np
import pandas as pd
import pytest

import riffmeta
from conftest import REAL, ROOT, SAMPLES, TOOL, generate, tool_jsonl


@pytest.fixture(scope="module")
def generated(tmp_path_factory):
    folder = str(tmp_path_factory.mktemp("manifest"))
    paths = generate(folder, 200, seed=7)
    with open(os.path.join(folder, "manifest.tsv"), newline="") as manifest:
        rows = {row["path"]: row for row in csv.DictReader(manifest, delimiter="\t")}
    return paths, rows


def test_the_frame_holds_what_the_generator_wrote(generated):
    paths, manifest = generated
    frame = riffmeta.to_dataframe(riffmeta.read_many(paths, workers=4))
    assert list(frame.path) == paths
    assert frame.ok.all()
    for cells in frame.to_dict("records"):
        row = types.SimpleNamespace(**{k.replace(".", "_"): v for k, v in cells.items()})
        made = manifest[row.path]
        assert row.type == ("avi" if made["kind"] == "avi" else "wave")
        assert row.size == int(made["size"])
        if made["info"] == "1":
            assert (row.title, row.artist) == (made["title"], made["artist"]), row.path
        else:
            assert pd.isna(row.title) and pd.isna(row.artist)
        if made["kind"] == "avi":
            # The audio's numbers are its stream's, not the file's.
            assert pd.isna(row.channels) and pd.isna(row.sample_rate)
            assert (row.stream2_channels, row.stream2_sample_rate) == (int(made["channels"]), int(made["sample_rate"]))
            assert (row.frame_width, row.frame_height) == (int(made["width"]), int(made["height"]))
            assert (row.stream1_frame_width, row.stream1_frame_height) == (int(made["width"]), int(made["height"]))
            video, audio = made["stream_names"].split("|")
            base = ("frame_width", "frame_height", "channels", "sample_rate", "stream_name")
            assert [{k: s[k] for k in base} for s in row.streams] == [
                {"frame_width": int(made["width"]), "frame_height": int(made["height"]), "channels": None,
                 "sample_rate": None, "stream_name": video},
                {"frame_width": None, "frame_height": None, "channels": int(made["channels"]),
                 "sample_rate": int(made["sample_rate"]), "stream_name": audio},
            ]
            # The column keeps the main header's value; the list, every one in file order.
            widths = [p["value"] for p in row.properties if p["name"] == "frame_width"]
            assert widths == [int(made["width"])] * 2
        else:
            assert (row.channels, row.sample_rate) == (int(made["channels"]), int(made["sample_rate"]))
            assert row.streams == [] and pd.isna(row.frame_width)


def test_records_keep_every_property_and_each_place_in_its_column():
    result = riffmeta.read(os.path.join(SAMPLES, "camera-exif.avi"))
    (record,) = riffmeta.to_records([result])
    # Past COLUMNS, the stream's own columns: its format and, with the
    # extended set, its header's values and those derived from them.
    extra = list(record)[len(riffmeta.COLUMNS):]
    assert list(record)[: len(riffmeta.COLUMNS)] == list(riffmeta.COLUMNS)
    assert all(name.startswith("stream1.") for name in extra)
    assert {"stream1.frame_width", "stream1.frame_height", "stream1.stream_type", "stream1.stream_codec"} <= set(extra)
    assert record["maker"] == "Riffmeta Optics" and record["comments"] == "Grüße 🎵"
    assert (record["frame_width"], record["stream1.frame_width"]) == (32, 32)
    assert record["properties"] == result["properties"]
    # A stream without a name: its format alone.
    base = ("frame_width", "frame_height", "channels", "sample_rate", "stream_name")
    assert [{k: s[k] for k in base} for s in record["streams"]] == [
        {"frame_width": 32, "frame_height": 24, "channels": None, "sample_rate": None, "stream_name": None}
    ]


def test_dtypes_do_not_depend_on_what_the_files_hold(corpus, odd_files):
    expected = {name: pd.api.types.pandas_dtype(dtype) for name, dtype in riffmeta.DTYPES.items()}
    frames = {
        "corpus": riffmeta.to_dataframe(riffmeta.read_many(corpus)),
        "failures only": riffmeta.to_dataframe(riffmeta.read_many([odd_files["missing"], odd_files["folder"]], walk_folders=False)),
        "one wave": riffmeta.to_dataframe([riffmeta.read(os.path.join(SAMPLES, "tone.wav"))]),
        "no file": riffmeta.to_dataframe([]),
        "meta": riffmeta.empty_dataframe(),
    }
    for what, frame in frames.items():
        assert list(frame.columns[: len(riffmeta.COLUMNS)]) == list(riffmeta.COLUMNS), what
        assert frame[list(riffmeta.COLUMNS)].dtypes.to_dict() == expected, what
        # The further columns (a stream's, a repeated number's) by their property's type.
        for column in frame.columns[len(riffmeta.COLUMNS):]:
            name = re.sub(r"^stream\d+\.|\.\d+$", "", column)
            assert frame[column].dtype == expected[name], (what, column)
    joined = pd.concat([f[list(riffmeta.COLUMNS)] for f in frames.values()], ignore_index=True)
    assert joined.dtypes.to_dict() == expected
    failed = frames["failures only"]
    assert list(failed.error_kind) == ["not_found", "directory"]
    assert failed.ok.tolist() == [False, False] and failed.streams.tolist() == [[], []]


def test_property_names_are_the_documented_schema(corpus_jsonl):
    readme = open(os.path.join(ROOT, "host", "README.md"), encoding="utf-8").read()
    base = readme.split("\nNames:")[1].split("\n\n")[0]
    documented = [(int(n), name) for n, name in re.findall(r"(\d{3}) `([a-z_]+)`", base)]
    # A name that an earlier row has is "name@source" as a field name.
    for n, name, source in re.findall(r"\n\| (0x[0-9A-F]+) \| `([a-z0-9_]+)` \| `([a-z0-9_]+)` \|", readme):
        taken = any(earlier == name for _, earlier in documented)
        documented.append((int(n, 16), name + "@" + source if taken else name))
    assert [(n, name) for n, name, _ in riffmeta.PROPERTY_NAMES] == documented
    types = {name: kind for _, name, kind in riffmeta.PROPERTY_NAMES}
    seen = set()
    for result in corpus_jsonl:
        for prop in result["properties"]:
            assert isinstance(prop["value"], types[prop["name"]]), prop
            seen.add(prop["name"])
    assert {"title", "channels", "frame_width", "stream_name", "comments"} <= seen


def _readable_streams(text):
    """Per file of the tool's readable output, its streams: a list of
    {name: value text} in the order printed."""
    files = {}
    for block in text.strip("\n").split("\n\n"):
        lines = block.split("\n")
        streams = []
        for line in lines[1:]:
            if line.startswith("  stream "):
                streams.append({})
            elif line.startswith("    ") and streams:
                name, value = line.strip().split(": ", 1)
                streams[-1].setdefault(name, value)
        files[lines[0]] = streams
    return files


def test_streams_are_grouped_as_the_tool_groups_them(corpus):
    avis = [p for p in corpus if p.endswith(".avi") and os.path.isfile(p)]
    assert len(avis) >= 20
    run = subprocess.run([TOOL, "-j", "1", *avis], capture_output=True, text=True)
    printed = _readable_streams(run.stdout)
    for record in riffmeta.to_records(riffmeta.read_many(avis)):
        if not record["ok"]:
            continue
        got = [{k: v for k, v in s.items() if v is not None} for s in record["streams"]]
        want = printed[record["path"]]
        assert [sorted(s) for s in got] == [sorted(s) for s in want], record["path"]
        for mine, tools in zip(got, want):
            for name, value in mine.items():
                # A text in another character set is printed with its set after it.
                assert tools[name] == str(value) or tools[name].startswith(f"{value}  ["), (record["path"], name)


def test_every_public_name_is_documented():
    import inspect

    import riffmeta.dask

    public = [getattr(riffmeta, name) for name in riffmeta.__all__] + [riffmeta.dask.read_metadata]
    for obj in public:
        if inspect.isfunction(obj) or inspect.isclass(obj):
            assert (obj.__doc__ or "").strip(), obj


def _two_formats(path):
    """A WAVE file with two format chunks: its numbers twice in one place."""
    def fmt(channels, rate):
        body = struct.pack("<HHIIHH", 1, channels, rate, rate * channels * 2, channels * 2, 16)
        return b"fmt " + struct.pack("<I", len(body)) + body
    chunks = fmt(2, 44100) + fmt(1, 8000) + b"data" + struct.pack("<I", 4) + b"\0" * 4
    with open(path, "wb") as out:
        out.write(b"RIFF" + struct.pack("<I", 4 + len(chunks)) + b"WAVE" + chunks)
    return path


def _csv_rows(*args):
    run = subprocess.run([TOOL, "--csv", *args], capture_output=True, check=False)
    assert run.returncode in (0, 1), run.stderr.decode()
    return list(csv.DictReader(io.StringIO(run.stdout.decode("utf-8"), newline="")))


def _cell(value):
    """A DataFrame cell as the CSV writes it."""
    if value is None or value is pd.NA or (isinstance(value, float) and value != value):
        return ""
    if isinstance(value, (bool, np.bool_)):
        return "true" if value else "false"
    return str(value)


@pytest.mark.parametrize("fields", ["channels,frame_width", "sample_rate,stream_name,title",
                                    "stream3.channels,frame_height,artist"])
def test_csv_fields_json_and_dataframe_agree_cell_by_cell(tmp_path, fields):
    avis = [os.path.join(SAMPLES, "clip.avi"), os.path.join(SAMPLES, "camera-exif.avi")]
    avis += [os.path.join(REAL, n) for n in ("ffmpeg-named-streams.avi", "ffmpeg-cut-short.avi")
             if os.path.isfile(os.path.join(REAL, n))]
    avis += [p for p in generate(str(tmp_path / "gen"), 40, seed=3) if p.endswith(".avi")][:6]
    paths = avis + [_two_formats(str(tmp_path / "two-fmt.wav")), os.path.join(SAMPLES, "tone.wav"),
                    str(tmp_path / "missing.wav")]
    whole = _csv_rows(*paths)
    chosen = _csv_rows("--fields", fields, *paths)
    frame = riffmeta.to_dataframe(riffmeta.read_many(paths)).to_dict("records")
    kept = riffmeta.to_dataframe(tool_jsonl(paths, "--fields", fields)).to_dict("records")
    assert [r["path"] for r in whole] == [r["path"] for r in chosen] == paths
    columns = list(chosen[0])
    selected = columns[columns.index("error_kind") + 1:]
    for row, full, mine, json_kept in zip(chosen, whole, frame, kept):
        for column in columns:
            where = (row["path"], column)
            assert row[column] == full.get(column, ""), where
            if column in ("cut", "path", "size"):
                continue  # cut: the CSV names the columns, Python says true or false; path, size: checked above
            assert _cell(mine.get(column)) == row[column], where
            assert _cell(json_kept.get(column)) == row[column], where
    # The cases this is about: a 3-stream AVI, a second format chunk, a failure.
    by_path = {r["path"]: r for r in whole}
    if os.path.isfile(os.path.join(REAL, "ffmpeg-named-streams.avi")):
        three = by_path[os.path.join(REAL, "ffmpeg-named-streams.avi")]
        assert (three["channels"], three["stream2.channels"], three["stream3.channels"]) == ("", "1", "2")
        assert (three["frame_width"], three["stream1.frame_width"]) == ("160", "160")
        assert ("channels" in selected) == ("channels" in fields.split(","))
    two = by_path[str(tmp_path / "two-fmt.wav")]
    assert (two["channels"], two["sample_rate"], two["channels.2"], two["sample_rate.2"]) == ("2", "44100", "1", "8000")
    failed = by_path[str(tmp_path / "missing.wav")]
    assert (failed["error_kind"], failed["type"], failed["size"]) == ("not_found", "", "")
    assert failed["error"].startswith("cannot open")
    numbers = {name for _, name, kind in riffmeta.PROPERTY_NAMES if kind is int}
    base = lambda c: re.sub(r"^stream\d+\.|\.\d+$", "", c)
    assert not any(" | " in r[c] for r in whole for c in r if base(c) in numbers)


def test_the_properties_column_is_what_read_gives():
    results = list(riffmeta.read_many([os.path.join(SAMPLES, n) for n in ("clip.avi", "legacy-cp1252.wav")]))
    frame = riffmeta.to_dataframe(results)
    assert frame.properties.tolist() == [r["properties"] for r in results]
    assert {"scope", "encoding", "lossy", "clipped", "cut"} <= set(frame.properties[1][0])
