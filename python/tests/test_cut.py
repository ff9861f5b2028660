"""Texts whose end a failed read or the file's end cut off say so: "cut" in
the result dict, in to_records' properties and in to_dataframe's "cut"
column; configure(base_properties=True) gives what the module's base set
gives, unmarked."""

import io
import struct

import pytest

import riffmeta


def _chunk(chunk_id, data):
    return chunk_id + struct.pack("<I", len(data)) + data + (b"\0" if len(data) % 2 else b"")


def _wave(comment):
    fmt = struct.pack("<HHIIHH", 1, 1, 8000, 16000, 2, 16)
    info = _chunk(b"LIST", b"INFO" + _chunk(b"ICMT", comment.encode() + b"\0"))
    body = b"WAVE" + _chunk(b"fmt ", fmt) + info
    return b"RIFF" + struct.pack("<I", len(body)) + body


# 4,020 characters, two bytes each past ASCII: long enough that the module
# reads it in more than one block.
COMMENT = ("Grüße " * 670)[:4020]


class FailingFile(io.BytesIO):
    """A file object whose reads fail once `fail_after` bytes were read."""

    def __init__(self, data, fail_after):
        super().__init__(data)
        self.fail_after = fail_after

    def readinto(self, buffer):
        if self.tell() >= self.fail_after:
            raise OSError("the disk went away")
        return super().readinto(buffer)


@pytest.fixture
def base_set():
    riffmeta.configure(base_properties=True)
    yield
    riffmeta.configure()


def _comments(result):
    (comment,) = [p for p in result["properties"] if p["name"] == "comments"]
    return comment


@pytest.mark.parametrize(
    "what, source",
    [
        ("a read fails partway", lambda data: FailingFile(data, 4096)),
        ("the file ends partway", lambda data: io.BytesIO(data[:3001])),
    ],
)
def test_a_cut_text_is_marked_in_every_python_form(what, source):
    data = _wave(COMMENT)
    try:
        result = riffmeta.read(source(data), name="cut.wav")
    except riffmeta.ReadError as error:
        assert what == "a read fails partway"
        result = error.result
    comment = _comments(result)
    assert comment["cut"] is True, what
    assert comment["encoding"] == "UTF-8" and COMMENT.startswith(comment["value"]), what
    assert len(comment["value"]) < len(COMMENT), what
    (record,) = riffmeta.to_records([result])
    base = [p for p in record["properties"] if p["number"] < 0x10000]
    assert record["cut"] is True and [p.get("cut") for p in base] == [None, None, True]
    frame = riffmeta.to_dataframe([result, riffmeta.read(io.BytesIO(data), name="whole.wav")])
    assert frame["cut"].tolist() == [True, False]
    assert frame["comments"][1] == COMMENT


def test_base_properties_gives_the_base_set_unmarked(base_set):
    with pytest.raises(riffmeta.ReadError) as failed:
        riffmeta.read(FailingFile(_wave(COMMENT), 4096), name="cut.wav")
    result = failed.value.result
    comment = _comments(result)
    assert comment["cut"] is False
    assert len(comment["value"]) < len(COMMENT)
    # Nothing of the extended set: no further numbers, no source, and the
    # frame's columns are those of the base set's table.
    assert all(p["number"] < 0x10000 and "source" not in p for p in result["properties"])
    assert "format_tag" not in riffmeta.COLUMNS and "sample_rate" in riffmeta.COLUMNS
    assert "format_tag" not in riffmeta.to_dataframe([result]).columns
