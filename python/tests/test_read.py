"""riffmeta.read and riffmeta.read_many against the tool, the error
classes, and file objects that behave well and badly."""

import io
import os
import pathlib
import subprocess
import sys

import pytest

import riffmeta
from conftest import BUILD, PYTHON_DIR, SAMPLES, tool_jsonl

TONE = os.path.join(SAMPLES, "tone.wav")
CLIP = os.path.join(SAMPLES, "clip.avi")


def test_read_gives_the_tools_object_for_every_corpus_file(corpus, corpus_jsonl):
    for path, expected in zip(corpus, corpus_jsonl):
        if expected["ok"]:
            assert riffmeta.read(path) == expected, path
        else:
            with pytest.raises(riffmeta.Error) as raised:
                riffmeta.read(path)
            assert raised.value.result == expected, path
            assert raised.value.path == path


def test_read_many_gives_the_tools_objects_in_order(corpus, corpus_jsonl):
    assert list(riffmeta.read_many(corpus, workers=1)) == corpus_jsonl


@pytest.mark.parametrize(
    "odd, cls, builtin",
    [
        ("missing", riffmeta.NotFoundError, FileNotFoundError),
        ("folder", riffmeta.DirectoryError, IsADirectoryError),
        ("empty", riffmeta.NotRiffError, ValueError),
        ("rf64", riffmeta.NotRiffError, ValueError),
        ("text", riffmeta.NotRiffError, ValueError),
    ],
)
def test_each_failure_raises_the_class_of_its_kind(odd_files, odd, cls, builtin):
    with pytest.raises(cls) as raised:
        riffmeta.read(odd_files[odd])
    error = raised.value
    assert isinstance(error, builtin) and isinstance(error, riffmeta.Error)
    assert error.kind == cls.kind
    assert error.result["ok"] is False and error.result["path"] == odd_files[odd]
    assert str(error) == f"{odd_files[odd]}: {error.result['error']}"
    # read_many yields the same failure as a dict with its kind (a folder
    # only when folders are not walked).
    (result,) = riffmeta.read_many([odd_files[odd]], workers=1, walk_folders=False)
    assert result["ok"] is False and result["error"] == error.result["error"]


def test_every_kind_of_the_library_has_its_class():
    from riffmeta import _errors, _native

    names = {n for n in _native.library().kind_names.values() if n}
    # "argument" is a call the library refused: it gives no result to raise
    # (read_many's dicts carry it).
    assert set(_errors._BY_KIND) == names - {"argument"}
    for name, cls in _errors._BY_KIND.items():
        assert cls.kind == name and issubclass(cls, riffmeta.Error) and cls.__module__ == "riffmeta"


def test_a_truncated_file_is_read_and_flagged(odd_files):
    result = riffmeta.read(odd_files["cut"])
    assert result["ok"] and result["truncated"] and result["size"] == 100


def test_paths_of_every_spelling_read_the_same():
    expected = riffmeta.read(TONE)
    assert riffmeta.read(pathlib.Path(TONE)) == expected
    assert riffmeta.read(os.fsencode(TONE)) == expected


def test_a_path_that_is_not_utf8_is_the_tools_object_with_the_path_as_given(tmp_path):
    path = os.fsencode(tmp_path) + b"/caf\xe9.wav"
    with open(TONE, "rb") as source, open(path, "wb") as copy:
        copy.write(source.read())
    expected = tool_jsonl([os.fsdecode(path)])[0]
    assert "\ufffd" in expected["path"] and bytes.fromhex(expected["path_bytes"]) == path
    # The tool's object, but "path" is the name as given, which opens again.
    for given in (path, os.fsdecode(path)):
        assert riffmeta.read(given) == {**expected, "path": given}


class ShortReads(io.RawIOBase):
    """A stream that gives at most `most` bytes a read, with no readinto of
    its own that could fill more."""

    def __init__(self, data, most):
        self._data = io.BytesIO(data)
        self._most = most

    def read(self, count=-1):
        return self._data.read(min(count, self._most) if count >= 0 else self._most)

    def readinto(self, buffer):
        chunk = self.read(len(buffer))
        buffer[: len(chunk)] = chunk
        return len(chunk)

    def seek(self, offset, whence=0):
        return self._data.seek(offset, whence)

    def tell(self):
        return self._data.tell()

    def seekable(self):
        return True

    def readable(self):
        return True


class ReadOnly:
    """Only read, seek and tell, as some third-party file objects have."""

    def __init__(self, data, most=None):
        self._data = io.BytesIO(data)
        self._most = most

    def read(self, count=-1):
        if self._most is not None:
            count = min(count, self._most)
        return self._data.read(count)

    def seek(self, offset, whence=0):
        return self._data.seek(offset, whence)

    def tell(self):
        return self._data.tell()


class Failing(ReadOnly):
    """Raises `error` from its `failing` method ("read" or "seek") once
    `calls` calls of it have gone well."""

    def __init__(self, data, failing, error, calls=0):
        super().__init__(data)
        self._failing, self._error, self._calls = failing, error, calls

    def _tick(self, method):
        if method == self._failing:
            if self._calls == 0:
                raise self._error
            self._calls -= 1

    def read(self, count=-1):
        self._tick("read")
        return super().read(count)

    def seek(self, offset, whence=0):
        self._tick("seek")
        return super().seek(offset, whence)


def _as_stream(result, name=""):
    return dict(result, path=name)


def test_file_objects_give_the_same_properties(corpus):
    files = [p for p in corpus if os.path.isfile(p) and os.path.getsize(p) < (64 << 20)][:40]
    assert len(files) >= 20
    for path in files:
        try:
            expected = riffmeta.read(path)
        except riffmeta.NotRiffError as error:
            expected = error.result
        data = open(path, "rb").read()
        with open(path, "rb") as opened:
            streams = [
                (opened, path),
                (io.BytesIO(data), ""),
                (ShortReads(data, 3), ""),
                (ReadOnly(data, most=1000), ""),
                (io.BufferedReader(ShortReads(data, 1), buffer_size=16), ""),
            ]
            for stream, name in streams:
                if expected["ok"]:
                    got = riffmeta.read(stream)
                else:
                    with pytest.raises(riffmeta.NotRiffError) as raised:
                        riffmeta.read(stream)
                    got = raised.value.result
                assert got == _as_stream(expected, name), (path, type(stream).__name__)


def test_a_file_object_is_read_from_its_start_and_left_where_it_was():
    data = open(TONE, "rb").read()
    stream = io.BytesIO(data)
    stream.seek(1234)
    assert riffmeta.read(stream, name="tone") == _as_stream(riffmeta.read(TONE), "tone")
    assert stream.tell() == 1234


def _big_wave_with_info_after_the_data():
    """The title lies past the first 4 KiB, so the library reads the stream
    a second time for it."""
    head = open(TONE, "rb").read()
    fmt = head[12 : 12 + 24]
    info_data = b"INFO" + b"INAM" + (13).to_bytes(4, "little") + b"After 64 KiB\x00" + b"\x00"
    body = b"WAVE" + fmt + b"data" + (65536).to_bytes(4, "little") + bytes(65536)
    body += b"LIST" + len(info_data).to_bytes(4, "little") + info_data
    return b"RIFF" + len(body).to_bytes(4, "little") + body


@pytest.mark.parametrize(
    "failing, calls, keeps_format",
    [
        ("read", 0, False),  # the first block
        ("read", 1, True),  # the INFO list after the data
        ("seek", 0, False),  # the length (seek to the end)
        ("seek", 1, False),  # back to the start
        ("seek", 2, True),  # to the INFO list
    ],
)
def test_a_file_object_that_raises_gives_a_read_error_with_its_cause(failing, calls, keeps_format):
    data = _big_wave_with_info_after_the_data()
    assert [p["value"] for p in riffmeta.read(io.BytesIO(data))["properties"] if p["name"] == "title"] == ["After 64 KiB"]
    cause = OSError(5, "device gone")
    stream = Failing(data, failing, cause, calls)
    with pytest.raises(riffmeta.ReadError) as raised:
        riffmeta.read(stream, name="flaky")
    error = raised.value
    assert error.__cause__ is cause
    assert error.kind == "io" and error.path == "flaky"
    names = [p["name"] for p in error.result["properties"]]
    assert "title" not in names
    assert ("channels" in names) == keeps_format
    # read_many gives the failure as a dict and goes on.
    results = list(riffmeta.read_many([Failing(data, failing, cause, calls), TONE], workers=2))
    assert results[0]["ok"] is False and results[0]["error_kind"] == "io"
    assert results[1] == riffmeta.read(TONE)


@pytest.mark.parametrize(
    "stream, cause",
    [
        (io.StringIO("RIFF....WAVE"), TypeError),  # text, not bytes
        (type("Greedy", (ReadOnly,), {"read": lambda self, n=-1: b"x" * (n + 1)})(b"RIFF"), ValueError),
        (type("Unseekable", (ReadOnly,), {"seek": lambda self, *a: (_ for _ in ()).throw(io.UnsupportedOperation("seek"))})(b""), io.UnsupportedOperation),
    ],
)
def test_file_objects_that_break_the_contract_give_a_read_error(stream, cause):
    with pytest.raises(riffmeta.ReadError) as raised:
        riffmeta.read(stream)
    assert isinstance(raised.value.__cause__, cause)


def test_an_interrupt_inside_a_callback_is_not_a_files_failure():
    with pytest.raises(KeyboardInterrupt):
        riffmeta.read(Failing(open(TONE, "rb").read(), "read", KeyboardInterrupt(), 0))


@pytest.mark.parametrize(
    "source, raised",
    [
        (42, TypeError),
        ("/tmp/\ud800.wav", UnicodeEncodeError),  # a lone surrogate, which no file name holds
        ("http://127.0.0.1:1/\ud800.wav", UnicodeEncodeError),
    ],
)
def test_sources_that_name_no_file(source, raised):
    with pytest.raises(raised):
        riffmeta.read(source)
    # read_many gives them as failures in their place; the rest of the batch is read.
    for workers in (1, 2):
        results = list(riffmeta.read_many([TONE] * 70 + [source, TONE], workers=workers))
        assert results[70]["ok"] is False and results[70]["error_kind"] == "argument"
        assert results[70]["path"] == repr(source)
        assert results[:70] + results[71:] == [riffmeta.read(TONE)] * 71


def _run_outside(code, **env):
    """Runs `code` with the package of the checkout, from another folder,
    with the environment changed by `env` (None removes a variable)."""
    environment = dict(os.environ, PYTHONPATH=PYTHON_DIR)
    for key, value in env.items():
        if value is None:
            environment.pop(key, None)
        else:
            environment[key] = value
    return subprocess.run([sys.executable, "-c", code], env=environment, capture_output=True, text=True,
                          cwd="/", timeout=60)


def test_a_missing_library_says_where_it_was_looked_for():
    code = "import riffmeta\ntry:\n riffmeta.read('x.wav')\nexcept riffmeta.ModuleError as e:\n print(e)\n"
    run = _run_outside(code, RIFFMETA_MODULE="/nonexistent/libriffmeta.so", PATH="/nonexistent")
    if "cannot find" not in run.stdout:
        pytest.skip(f"a riffmeta host library is installed on this machine: {run.stdout or run.stderr}")
    message = run.stdout
    assert "/nonexistent (beside RIFFMETA_MODULE)" in message
    assert os.path.join(PYTHON_DIR, "riffmeta", "_lib") + " (beside the package)" in message
    assert "/usr/lib" in message and "RIFFMETA_MODULE" in message


def test_a_module_that_cannot_be_loaded_is_a_module_error():
    missing = os.path.join(BUILD, "lib", "no-such-module.so")
    code = "import riffmeta\ntry:\n riffmeta.read('x.wav')\nexcept riffmeta.ModuleError as e:\n print(e)\n"
    run = _run_outside(code, RIFFMETA_MODULE=missing)
    assert f"cannot load module {missing}" in run.stdout, run.stdout + run.stderr


@pytest.mark.parametrize(
    "spelling",
    [
        lambda tone: tone + "\0.wav",  # a cut name would read the real file
        lambda tone: os.fsencode(tone) + b"\0.wav",
        lambda tone: pathlib.Path(tone + "\0"),
        lambda tone: os.fsencode(tone) + b"\0caf\xe9.wav",  # named as the tool names what is not UTF-8
        lambda tone: "http://127.0.0.1:1/tone.wav\0.wav",
        lambda tone: b"HTTPS://127.0.0.1:1/tone.wav\0.wav",
    ],
    ids=["str", "bytes", "PathLike", "bytes-not-utf8", "url", "url-bytes"],
)
def test_a_path_with_a_nul_is_refused_as_the_tool_refuses_it(spelling):
    path = spelling(TONE)
    (expected,) = tool_jsonl([path])
    assert expected["ok"] is False and expected["error_kind"] in ("not_found", "url")
    if "path_bytes" in expected:  # not UTF-8: the name comes back as given
        assert bytes.fromhex(expected["path_bytes"]) == path
        expected["path"] = path
    cls = riffmeta.NotFoundError if expected["error_kind"] == "not_found" else riffmeta.UrlError
    with pytest.raises(cls) as raised:
        riffmeta.read(path)
    assert raised.value.result == expected
    tone = riffmeta.read(TONE)
    for workers in (1, 2):
        assert list(riffmeta.read_many([TONE, path, TONE], workers=workers)) == [tone, expected, tone]


def test_a_file_object_named_with_a_nul_keeps_its_whole_name():
    with open(TONE, "rb") as stream:
        assert riffmeta.read(stream, name="tone\0.wav")["path"] == "tone\0.wav"


def _stream_class(**methods):
    """A BytesIO with some of its methods replaced."""
    return type("Odd", (io.BytesIO,), methods)


def _size_answer(answer):
    def seek(self, offset, whence=0):
        reached = io.BytesIO.seek(self, offset, whence)
        return answer if whence == os.SEEK_END else reached
    return _stream_class(seek=seek)


def _readinto_answer(answer):
    def readinto(self, buffer):
        got = io.BytesIO.readinto(self, buffer)
        return answer(len(buffer)) if callable(answer) else answer
    return _stream_class(readinto=readinto)


def _seek_lands(short, returns):
    """A seek that stops `short` bytes before any offset past the start, and
    returns where it stands (or None, leaving tell to say it)."""
    def seek(self, offset, whence=0):
        if whence == os.SEEK_SET and offset > short:
            offset -= short
        reached = io.BytesIO.seek(self, offset, whence)
        return reached if returns == "position" else returns
    return _stream_class(seek=seek)


class SeeksSilently(ReadOnly):
    """A seek that returns nothing but the length, and no tell."""

    tell = None

    def seek(self, offset, whence=0):
        reached = super().seek(offset, whence)
        return reached if whence == os.SEEK_END else None


@pytest.mark.parametrize(
    "stream_class, cause, says",
    [
        (_size_answer("12"), TypeError, "seek(0, SEEK_END) returned str, not an int"),
        (_size_answer(70000.0), TypeError, "seek(0, SEEK_END) returned float, not an int"),
        (_size_answer(True), TypeError, "seek(0, SEEK_END) returned bool, not an int"),
        (_size_answer(-5), ValueError, "seek(0, SEEK_END) returned -5, not a length"),
        (_size_answer(2**64), ValueError, f"seek(0, SEEK_END) returned {2**64}, not a length"),
        (_readinto_answer(2**70), ValueError, f"readinto() of a 4096-byte buffer returned {2**70}"),
        (_readinto_answer(lambda n: n + 1), ValueError, "readinto() of a 4096-byte buffer returned 4097"),
        (_readinto_answer(-3), ValueError, "readinto() of a 4096-byte buffer returned -3"),
        (_readinto_answer("4096"), TypeError, "readinto() returned str, not an int"),
        (_seek_lands(3, "position"), ValueError, "moved to"),
        (_seek_lands(3, None), ValueError, "moved to"),  # tell says where it stands
        (_seek_lands(0, "here"), TypeError, "returned str, not an int"),
        # Well-behaved: seek returning nothing, with or without a tell to check it by.
        (_seek_lands(0, None), None, None),
        (SeeksSilently, None, None),
    ],
)
def test_what_a_file_objects_method_returns_is_checked(stream_class, cause, says):
    data = _big_wave_with_info_after_the_data()
    expected = riffmeta.read(io.BytesIO(data), name="odd")
    stream = stream_class(data)
    if cause is None:
        assert riffmeta.read(stream, name="odd") == expected
        return
    with pytest.raises(riffmeta.ReadError) as raised:
        riffmeta.read(stream, name="odd")
    error = raised.value
    assert type(error.__cause__) is cause and says in str(error.__cause__)
    # The file's error says which callback failed and why; nothing wrong is kept.
    assert error.result["error"].endswith(str(error.__cause__)) and says in str(error)
    assert error.result["size"] in (None, len(data))
    assert error.result["properties"] == expected["properties"][: len(error.result["properties"])]
    assert "title" not in [p["name"] for p in error.result["properties"]]
