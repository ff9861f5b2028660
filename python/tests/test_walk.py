"""riffmeta.walk and read_many over folders: the tool's walk, each file once
through a symbolic link loop, what is not WAVE or AVI left out."""

import os
import shutil
import subprocess
import threading

import pytest

import riffmeta
from conftest import SAMPLES, TOOL, tool_jsonl

TONE = os.path.join(SAMPLES, "tone.wav")
CLIP = os.path.join(SAMPLES, "clip.avi")


def _tree(tmp_path):
    """a/tone.wav, a/b/clip.avi, a/b/up -> a (a loop), a/notes.txt, a/link.wav -> ../outside.wav."""
    top = tmp_path / "a"
    (top / "b").mkdir(parents=True)
    shutil.copyfile(TONE, top / "tone.wav")
    shutil.copyfile(CLIP, top / "b" / "clip.avi")
    (top / "notes.txt").write_text("not a riff file")
    os.symlink(top, top / "b" / "up")
    shutil.copyfile(TONE, tmp_path / "outside.wav")
    os.symlink(tmp_path / "outside.wav", top / "link.wav")
    return str(top)


def test_walk_gives_each_file_once_through_a_symlink_loop(tmp_path):
    top = _tree(tmp_path)
    assert list(riffmeta.walk(top)) == [f"{top}/b/clip.avi", f"{top}/notes.txt", f"{top}/tone.wav"]
    followed = list(riffmeta.walk(top, follow_symlinks=True))
    # The loop is entered once (b/up is a, which is on the path already).
    assert followed == [f"{top}/b/clip.avi", f"{top}/link.wav", f"{top}/notes.txt", f"{top}/tone.wav"]
    assert list(riffmeta.walk(os.fsencode(top))) == [os.fsencode(p) for p in riffmeta.walk(top)]


def test_read_many_of_a_folder_is_the_tools_walk(tmp_path):
    top = _tree(tmp_path)
    expected = tool_jsonl([top])
    assert [r["path"] for r in expected] == [f"{top}/b/clip.avi", f"{top}/tone.wav"]  # notes.txt skipped
    for workers in (1, 3):
        assert list(riffmeta.read_many([TONE, top, CLIP], workers=workers)) == [
            riffmeta.read(TONE), *expected, riffmeta.read(CLIP)]
    # A folder given as bytes: the same (UTF-8 names come back as str).
    assert list(riffmeta.read_many([os.fsencode(top)], workers=2)) == expected
    # walk_folders=False: a folder is one dict, so that each source gives one.
    assert [r["error_kind"] for r in riffmeta.read_many([top], workers=1, walk_folders=False)] == ["directory"]


def test_a_large_folder_is_read_by_the_workers_as_it_is_walked(tmp_path, monkeypatch):
    """Many batches of a walk, mixed with files that are not WAVE or AVI and
    an unreadable folder in the middle: the tool's output in its order, and
    every batch of the walk read on a worker thread."""
    top = tmp_path / "many"
    for i in range(300):
        folder = top / f"d{i // 50}"
        folder.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(TONE if i % 3 else CLIP, folder / f"{i:03}.wav")
        if i % 7 == 0:
            (folder / f"{i:03}.txt").write_text("not a riff file")
    locked = top / "d3" / "locked"
    locked.mkdir()
    locked.chmod(0)
    try:
        expected = tool_jsonl([str(top)])
        assert len(expected) == 300 + (os.geteuid() != 0)
        threads = []
        reading = riffmeta._read_batch

        def recorded(batch):
            threads.append(threading.current_thread().name)
            return reading(batch)

        monkeypatch.setattr(riffmeta, "_read_batch", recorded)
        for workers in (1, 4):
            threads.clear()
            assert list(riffmeta.read_many([TONE, str(top), CLIP], workers=workers)) == [
                riffmeta.read(TONE), *expected, riffmeta.read(CLIP)], workers
            assert len(threads) >= 1 + 300 // 64
            if workers > 1:
                assert all(name.startswith("riffmeta") for name in threads), threads
    finally:
        locked.chmod(0o755)


def test_a_folder_that_cannot_be_walked_is_a_failure_in_its_place(tmp_path):
    missing = str(tmp_path / "nothing")
    assert list(riffmeta.walk(missing)) == []
    if os.geteuid() != 0:
        locked = tmp_path / "locked"
        locked.mkdir(mode=0)
        (result,) = riffmeta.read_many([str(locked)], workers=1, walk_folders=True)
        assert result["error_kind"] == "permission" and result["path"] == str(locked)


def test_dask_walks_folders_as_read_many_does(tmp_path):
    import pandas as pd
    import riffmeta.dask

    top = _tree(tmp_path)
    expected = riffmeta.to_dataframe(riffmeta.read_many([top, TONE]))[list(riffmeta.COLUMNS)]
    for npartitions in (1, 3):
        frame = riffmeta.dask.read_metadata([top, TONE], npartitions=npartitions)
        assert frame.known_divisions
        computed = frame.compute(scheduler="sync")
        # notes.txt (the walk's second file) is left out, and its number with it.
        assert computed.index.tolist() == [0, 2, 3]
        pd.testing.assert_frame_equal(computed.reset_index(drop=True), expected)
    unwalked = riffmeta.dask.read_metadata([top, TONE], walk_folders=False).compute(scheduler="sync")
    assert unwalked.error_kind.fillna("").tolist() == ["directory", ""]


def test_dask_gives_the_further_columns_it_is_asked_for(tmp_path):
    import pandas as pd
    import riffmeta.dask

    paths = [CLIP, os.path.join(SAMPLES, "camera-exif.avi"), TONE, str(tmp_path / "missing.wav")]
    extra = ["stream2.channels", "stream1.frame_width", "stream2.stream_name", "channels.2", "stream9.sample_rate"]
    frame = riffmeta.dask.read_metadata(paths, npartitions=2, extra_columns=extra)
    assert list(frame.columns) == list(riffmeta.COLUMNS) + extra
    computed = frame.compute(scheduler="sync")
    assert frame.dtypes.to_dict() == computed.dtypes.to_dict()
    assert [str(computed[c].dtype) for c in extra] == ["Int64", "Int64", "string", "Int64", "Int64"]
    local = riffmeta.to_dataframe(riffmeta.read_many(paths))
    for column in extra:
        want = local[column] if column in local else pd.Series(pd.NA, index=local.index)
        assert [None if pd.isna(v) else v for v in computed[column]] == [None if pd.isna(v) else v for v in want], column
    assert computed["stream2.channels"].tolist()[0] == 1 and computed["stream2.stream_name"].tolist()[0] == "Microphone"
    for wrong in ("channels", "stream2.nothing", "channels.1", "stream0.channels"):
        with pytest.raises(ValueError):
            riffmeta.dask.read_metadata(paths, extra_columns=[wrong])
