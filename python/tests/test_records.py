"""to_records and to_dataframe: the generated corpus's frame against the
manifest its generator wrote, the grouping of streams, and dtypes that
stay the same whatever the files hold."""

import csv
import os
import re
import subprocess

import pandas as pd
import pytest

import riffmeta
from conftest import ROOT, SAMPLES, TOOL, generate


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
    for row in frame.itertuples(index=False):
        made = manifest[row.path]
        assert row.type == ("avi" if made["kind"] == "avi" else "wave")
        assert row.size == int(made["size"])
        if made["info"] == "1":
            assert (row.title, row.artist) == (made["title"], made["artist"]), row.path
        else:
            assert pd.isna(row.title) and pd.isna(row.artist)
        assert (row.channels, row.sample_rate) == (int(made["channels"]), int(made["sample_rate"]))
        if made["kind"] == "avi":
            assert (row.frame_width, row.frame_height) == (int(made["width"]), int(made["height"]))
            video, audio = made["stream_names"].split("|")
            assert row.streams == [
                {"frame_width": int(made["width"]), "frame_height": int(made["height"]), "channels": None,
                 "sample_rate": None, "stream_name": video},
                {"frame_width": None, "frame_height": None, "channels": int(made["channels"]),
                 "sample_rate": int(made["sample_rate"]), "stream_name": audio},
            ]
            # The column keeps the first value (the main header's); the list,
            # every one in file order.
            widths = [p["integer"] for p in row.properties if p["name"] == "frame_width"]
            assert widths == [int(made["width"])] * 2
        else:
            assert row.streams == [] and pd.isna(row.frame_width)


def test_records_keep_every_property_and_the_first_of_each_name():
    result = riffmeta.read(os.path.join(SAMPLES, "camera-exif.avi"))
    (record,) = riffmeta.to_records([result])
    assert list(record) == list(riffmeta.COLUMNS)
    assert record["maker"] == "Riffmeta Optics" and record["comments"] == "Grüße 🎵"
    assert [(p["number"], p["text"], p["integer"], p["stream"]) for p in record["properties"]] == [
        (p["number"], p["value"] if isinstance(p["value"], str) else None,
         None if isinstance(p["value"], str) else p["value"], p["stream"])
        for p in result["properties"]
    ]
    # A stream without a name: its format alone.
    assert record["streams"] == [
        {"frame_width": 32, "frame_height": 24, "channels": None, "sample_rate": None, "stream_name": None}
    ]


def test_dtypes_do_not_depend_on_what_the_files_hold(corpus, odd_files):
    expected = {name: pd.api.types.pandas_dtype(dtype) for name, dtype in riffmeta.DTYPES.items()}
    frames = {
        "corpus": riffmeta.to_dataframe(riffmeta.read_many(corpus)),
        "failures only": riffmeta.to_dataframe(riffmeta.read_many([odd_files["missing"], odd_files["folder"]])),
        "one wave": riffmeta.to_dataframe([riffmeta.read(os.path.join(SAMPLES, "tone.wav"))]),
        "no file": riffmeta.to_dataframe([]),
        "meta": riffmeta.empty_dataframe(),
    }
    for what, frame in frames.items():
        assert list(frame.columns) == list(riffmeta.COLUMNS), what
        assert frame.dtypes.to_dict() == expected, what
    joined = pd.concat(frames.values(), ignore_index=True)
    assert joined.dtypes.to_dict() == expected
    failed = frames["failures only"]
    assert list(failed.error_kind) == ["not_found", "directory"]
    assert failed.ok.tolist() == [False, False] and failed.streams.tolist() == [[], []]


def test_property_names_are_the_documented_schema(corpus_jsonl):
    readme = open(os.path.join(ROOT, "host", "README.md"), encoding="utf-8").read()
    documented = [(int(n), name) for n, name in re.findall(r"(\d{3}) `([a-z_]+)`", readme.split("Names:")[1])]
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
