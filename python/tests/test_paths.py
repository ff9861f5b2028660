"""Names that are not UTF-8 come back exactly: from the tool's JSON, JSONL
and CSV (``path_bytes``), from its readable form (escapes), and from the
package as the ``str`` or ``bytes`` it was given, each opened again."""

import csv
import io
import json
import os
import re
import shutil
import subprocess

import pytest

import riffmeta
from conftest import SAMPLES, TOOL

TONE = os.path.join(SAMPLES, "tone.wav")


@pytest.fixture
def odd_name(tmp_path):
    """A WAVE file whose name holds a byte that is no UTF-8, a backslash, a
    newline and a quote, and a plain one beside it."""
    folder = os.fsencode(str(tmp_path))
    odd = folder + b"/caf\xe9 \\x41 \"q\"\nline\xff.wav"
    plain = folder + "/plain é.wav".encode()
    shutil.copyfile(TONE, odd)
    shutil.copyfile(TONE, plain)
    return odd, plain


def _tool(*args):
    run = subprocess.run([TOOL, *args], capture_output=True, check=False)
    assert run.returncode == 0, run.stderr.decode()
    return run.stdout


def _opens(raw):
    with open(raw, "rb") as f:
        return f.read(4) == b"RIFF"


def _unescape_readable(text):
    """The readable form's escapes undone: \\\\, \\n, \\t, \\xNN (one byte) and \\u{N}."""
    out = bytearray()
    pattern = re.compile(rb"\\(\\|n|t|x([0-9A-F]{2})|u\{([0-9A-F]+)\})")
    at = 0
    for m in pattern.finditer(text):
        out += text[at : m.start()]
        if m.group(2):
            out.append(int(m.group(2), 16))
        elif m.group(3):
            out += chr(int(m.group(3), 16)).encode()
        else:
            out += {b"\\": b"\\", b"n": b"\n", b"t": b"\t"}[m.group(1)]
        at = m.end()
    return bytes(out + text[at:])


def test_a_name_that_is_not_utf8_is_recovered_from_every_output(odd_name):
    odd, plain = odd_name
    for form in ("--jsonl", "--json"):
        data = _tool(form, odd, plain)
        objects = json.loads(data) if form == "--json" else [json.loads(l) for l in data.splitlines()]
        assert "\ufffd" in objects[0]["path"], form  # still shown, as before
        assert bytes.fromhex(objects[0]["path_bytes"]) == odd, form
        assert _opens(bytes.fromhex(objects[0]["path_bytes"]))
        assert "path_bytes" not in objects[1] and objects[1]["path"] == os.fsdecode(plain), form

    rows = list(csv.DictReader(io.StringIO(_tool("--csv", odd, plain).decode(), newline="")))
    assert bytes.fromhex(rows[0]["path_bytes"]) == odd
    assert rows[1]["path_bytes"] == ""
    assert _opens(bytes.fromhex(rows[0]["path_bytes"]))

    # The readable form: the first line of each file is its name, escaped.
    readable = _tool(odd, plain).split(b"\n")
    assert _unescape_readable(readable[0]) == odd
    assert _opens(_unescape_readable(readable[0]))

    # The package gives back what it was given; os.walk's str opens again.
    as_str = os.fsdecode(odd)
    found = [os.path.join(base, n) for base, _, names in os.walk(os.path.dirname(as_str)) for n in names]
    assert as_str in found
    for given in (as_str, odd):
        assert riffmeta.read(given)["path"] == given
        assert [r["path"] for r in riffmeta.read_many([given, plain, given], workers=1)] == [
            given, os.fsdecode(plain), given]
        assert [r["path"] for r in riffmeta.read_many([given] * 40, workers=4)] == [given] * 40
        assert _opens(riffmeta.read(given)["path"])
    with open(as_str, "rb") as f:
        assert riffmeta.read(f)["path"] == as_str  # the file object's name, as open() holds it
        assert riffmeta.read(f, name=odd)["path"] == odd


def test_utf8_names_keep_their_output_unchanged(odd_name):
    _, plain = odd_name
    for form in ("--jsonl", "--csv"):
        assert b"path_bytes" not in _tool(form, plain)
    assert list(riffmeta.read(plain))[:2] == ["path", "ok"]
    assert riffmeta.read(plain)["path"] == os.fsdecode(plain)  # bytes of a UTF-8 name: a str, as before
