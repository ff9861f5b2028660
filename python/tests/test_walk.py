"""riffmeta.walk and read_many over folders: the tool's walk, each file once
through a symbolic link loop, what is not WAVE or AVI left out."""

import os
import shutil
import subprocess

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
        assert list(riffmeta.read_many([TONE, top, CLIP], workers=workers, walk_folders=True)) == [
            riffmeta.read(TONE), *expected, riffmeta.read(CLIP)]
    # By default a folder is one dict, so that each source gives one.
    assert [r["error_kind"] for r in riffmeta.read_many([top], workers=1)] == ["directory"]


def test_a_folder_that_cannot_be_walked_is_a_failure_in_its_place(tmp_path):
    missing = str(tmp_path / "nothing")
    assert list(riffmeta.walk(missing)) == []
    if os.geteuid() != 0:
        locked = tmp_path / "locked"
        locked.mkdir(mode=0)
        (result,) = riffmeta.read_many([str(locked)], workers=1, walk_folders=True)
        assert result["error_kind"] == "permission" and result["path"] == str(locked)


def test_dask_walks_folders_when_asked(tmp_path):
    import riffmeta.dask

    top = _tree(tmp_path)
    frame = riffmeta.dask.read_metadata([top, TONE], walk_folders=True).compute()
    assert list(frame["path"]) == [*riffmeta.walk(top), TONE]
    assert list(frame["ok"]) == [True, False, True, True]  # notes.txt is a row here, not WAVE or AVI
