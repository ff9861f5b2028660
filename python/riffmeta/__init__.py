"""riffmeta: the metadata of RIFF WAVE and AVI files, from Python.

Reads what the riffmeta filter module finds in a file (RIFF INFO texts, the
Exif list, channel count and sample rate, frame size and stream names)
through the host library's C interface, and gives each file as the JSON
object that ``riffmeta --jsonl`` prints, as a dict::

    >>> import riffmeta
    >>> riffmeta.read("samples/tone.wav")["properties"][1]
    {'number': 224, 'name': 'channels', 'source': 'fmt', 'value': 2, 'scope': 'file', 'stream': None}

``read`` raises an ``Error`` subclass for a file it cannot read;
``read_many`` reads many files on several threads and yields every result,
failures included, in input order. ``to_records`` and ``to_dataframe`` give
one flat row a file, and ``riffmeta.dask.read_metadata`` does the same
across a Dask cluster.

The native libraries are looked for beside the package (copied in when it
was installed from a built checkout), beside ``RIFFMETA_MODULE``, and in the
prefix of the ``riffmeta`` tool, this Python's prefix, /usr/local and /usr.
"""

import collections
import concurrent.futures
import gc
import itertools
import json
import os

from . import _native
from ._errors import (
    NoCredentialsError,
    SignatureRefusedError,
    CredentialsExpiredError,
    AccessDeniedError,
    NoBucketError,
    WrongRegionError,
    ChangedError,
    DirectoryError,
    Error,
    ModuleError,
    NoRangeSupportError,
    NotFoundError,
    NotRiffError,
    OutOfMemoryError,
    PermissionDeniedError,
    ProtocolError,
    ReadError,
    RedirectError,
    RemoteTimeoutError,
    TlsError,
    UrlError,
    error_for,
)
from . import _records
from ._records import empty_dataframe, to_dataframe, to_records

__version__ = "0.1.0"

__all__ = [
    "walk",
    "NoCredentialsError",
    "SignatureRefusedError",
    "CredentialsExpiredError",
    "AccessDeniedError",
    "NoBucketError",
    "WrongRegionError",
    "COLUMNS",
    "DTYPES",
    "PROPERTY_NAMES",
    "ChangedError",
    "DirectoryError",
    "Error",
    "ModuleError",
    "NoRangeSupportError",
    "NotFoundError",
    "NotRiffError",
    "OutOfMemoryError",
    "PermissionDeniedError",
    "ProtocolError",
    "ReadError",
    "RedirectError",
    "RemoteTimeoutError",
    "TlsError",
    "UrlError",
    "configure",
    "empty_dataframe",
    "library_path",
    "read",
    "read_many",
    "to_dataframe",
    "to_records",
]

def __getattr__(name):
    # COLUMNS, DTYPES and PROPERTY_NAMES come from the library's property
    # table, read when first asked for (_records).
    if name in ("COLUMNS", "DTYPES", "PROPERTY_NAMES"):
        return getattr(_records, name)
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")


# Paths handed to the library in one call by read_many: enough to make the
# crossing into C and the JSON parse cheap per file, few enough to keep the
# workers evenly busy.
_BATCH_FILES = 64


# What a URL begins with, as the library's table of location kinds says
# (riffmeta_url_prefix), taken at the first look: the prefixes as str and as
# bytes, the longest's length, and the letters a URL can begin with.
_url_prefixes = None
_url_bytes = None
_url_longest = 0
_url_first = None


def _load_url_prefixes():
    global _url_prefixes, _url_bytes, _url_longest, _url_first
    try:
        prefixes = _native.library().url_prefixes
    except _native.LoadError as error:
        raise ModuleError(str(error)) from None
    _url_bytes = prefixes
    _url_prefixes = tuple(p.decode("ascii") for p in prefixes)
    _url_longest = max(map(len, prefixes), default=0)
    _url_first = "".join(sorted({c for p in _url_prefixes for c in (p[0].lower(), p[0].upper())}))


def _is_url(source):
    if _url_first is None:
        _load_url_prefixes()
    return isinstance(source, str) and source[:_url_longest].lower().startswith(_url_prefixes)


def _is_stream(source):
    return hasattr(source, "read") and hasattr(source, "seek")


def _stream_name(stream, name):
    if name is not None:
        return os.fsencode(name)
    own = getattr(stream, "name", None)
    return os.fsencode(own) if isinstance(own, (str, bytes, os.PathLike)) else b""


def _redact_url(url):
    """`url` with its password shown as *** (as the library shows URLs)."""
    scheme, sep, rest = url.partition("://")
    end = min((i for i in (rest.find(c) for c in "/?#") if i >= 0), default=len(rest))
    userinfo, at, _ = rest[:end].rpartition("@")
    user, colon, _ = userinfo.partition(":")
    if not (sep and at and colon):
        return url
    return scheme + sep + user + ":***@" + rest[len(userinfo) + 1 :]


def _given_path(result, as_bytes):
    """A name that is not UTF-8 comes back as it was given: its JSON "path"
    shows U+FFFD for the bytes it cannot hold, and "path_bytes" holds them
    (hex), so the name is made again from those, as ``bytes`` or as ``os``
    makes a ``str`` of them (surrogateescape)."""
    raw = result.get("path_bytes")
    if raw is not None:
        raw = bytes.fromhex(raw)
        result["path"] = raw if as_bytes else os.fsdecode(raw)
    return result


def _nul_refusal(encoded):
    """The failed result of a path or URL (bytes) that holds a NUL, or None.
    The library takes NUL-terminated strings: handed over, such a name would
    be cut to another file's, which the tool refuses to open, with these
    words and kinds."""
    if 0 not in encoded:
        return None
    name = encoded.decode("utf-8", "replace")  # as the library names paths that are not UTF-8
    if _url_first is None:
        _load_url_prefixes()
    if encoded[:_url_longest].lower().startswith(_url_bytes):  # a URL in any spelling, as the library tells
        return _failed_result(_redact_url(name), "url", "a URL with a space or a control character")
    refused = _failed_result(name, "not_found", "cannot open: a path cannot hold a NUL byte")
    if "\ufffd" in name and name.encode("utf-8") != encoded:  # as the library marks a name that is not UTF-8
        refused = {"path": name, "path_bytes": encoded.hex(), **refused}
    return refused


def _reader():
    try:
        return _native.thread_reader()
    except _native.LoadError as error:
        raise ModuleError(str(error)) from None


def _read_one(source, name=None):
    """(result dict, kind name, exception of a file object or None)."""
    reader = _reader()
    if _is_stream(source):
        position = None
        try:
            position = source.tell()
        except Exception:  # a stream that cannot tell is read from wherever it is put
            pass
        label = _stream_name(source, name)
        try:
            kind, data, failure = reader.read_io(label, source)
        finally:
            if position is not None:
                try:
                    source.seek(position)
                except Exception:
                    pass
        if failure is not None and not isinstance(failure, Exception):
            raise failure  # KeyboardInterrupt and the like are not a file's failure
        own = name if name is not None else getattr(source, "name", None)
        result = _given_path(json.loads(data), isinstance(own, bytes))
        if 0 in label:  # the library saw the name only up to its NUL
            result["path"] = label.decode("utf-8", "replace")
        if failure is not None and not result["ok"]:
            # The library knows which callback failed; the exception says why.
            result["error"] += f": {failure}" if str(failure) else f": {type(failure).__name__}"
        return result, reader.kind_name(kind), failure
    if _is_url(source):
        encoded = source.encode("utf-8")
        refused = _nul_refusal(encoded)
        if refused is not None:
            return refused, refused["error_kind"], None
        kind, data = reader.read_url(encoded)
    elif isinstance(source, (str, bytes, os.PathLike)):
        encoded = os.fsencode(source)
        refused = _nul_refusal(encoded)
        if refused is not None:
            return _given_path(refused, isinstance(os.fspath(source), bytes)), refused["error_kind"], None
        kind, data = reader.read_path(encoded)
        return _given_path(json.loads(data), isinstance(os.fspath(source), bytes)), reader.kind_name(kind), None
    else:
        raise TypeError(
            f"riffmeta.read needs a path, a URL or a binary file object with read and seek, "
            f"not {type(source).__name__}"
        )
    return json.loads(data), reader.kind_name(kind), None


def read(source, *, name=None):
    """Reads one file's metadata and returns it as a dict.

    ``source`` is a path (``str``, ``bytes`` or ``os.PathLike``), an
    ``http://`` or ``https://`` URL, or a binary file object with ``read``
    and ``seek`` (an open file, ``io.BytesIO``, an fsspec file). The dict is
    the JSON object of ``riffmeta --jsonl``, with the same keys; for a file
    object its ``"path"`` is ``name``, else the object's ``name`` attribute,
    else ``""``. A file object is read from its start and left where it was.

    Raises an ``Error`` subclass when the file cannot be read, one per
    error kind: ``NotFoundError`` (also a ``FileNotFoundError``),
    ``PermissionDeniedError`` (``PermissionError``), ``DirectoryError``
    (``IsADirectoryError``), ``NotRiffError`` (``ValueError``), ``ReadError``
    (``OSError``; when a file object's method raised, or returned what is
    not a count, a length or the position asked for, that exception, or a
    ``TypeError`` or ``ValueError`` that says so, is the ``__cause__`` and
    ends the error's text), ``ModuleError`` (also when the native libraries cannot
    be found), ``OutOfMemoryError``, and for URLs ``UrlError``,
    ``RemoteTimeoutError``, ``TlsError``, ``RedirectError``,
    ``NoRangeSupportError``, ``ChangedError`` and ``ProtocolError``. Each carries ``kind``,
    ``path`` and the failed ``result`` dict. A truncated file is read, not
    failed. A path that holds a NUL byte is refused (``NotFoundError``, as
    the tool refuses it), never cut to the name before the NUL.
    """
    result, kind, failure = _read_one(source, name)
    if not result["ok"]:
        raise error_for(result, kind) from failure
    return result


def _is_path(source):
    if _url_first is None:
        _load_url_prefixes()
    if type(source) is str:  # the common case, without _is_url's slicing for most
        return source[:1] not in _url_first or not _is_url(source)
    return isinstance(source, (str, bytes, os.PathLike)) and not _is_url(source)


class _Walked(os.PathLike):
    """A path that a walk found: left out when it is not WAVE or AVI by its
    first bytes, as the tool leaves such files of a walk out."""

    __slots__ = ("path",)

    def __init__(self, path):
        self.path = path

    def __fspath__(self):
        return self.path


class _Ready(dict):
    """A result made before anything was read (a part of a walked tree that
    could not be read): given in its place."""


def _read_batch(batch):
    """One batch of sources read: a list of pieces in order, each the JSONL
    bytes of a run of paths with those paths as given and their C kinds
    (parsed by whoever takes the batch, so that worker threads spend their
    time in C, outside the GIL) or the dict of one other source."""
    pieces = []
    paths = []
    given = []  # the sources of `paths`, as given
    reader = _reader()
    walked = False  # whether `paths` are a walk's: their kinds tell which to leave out

    def flush():
        if walked:
            pieces.append((*reader.read_paths_kinds(paths), list(given)))
        else:
            pieces.append((reader.read_paths(paths), None, list(given)))
        paths.clear()
        given.clear()

    for source in batch:
        encoded = None
        if type(source) is _Ready:
            if paths:
                flush()
            pieces.append(source)
            continue
        if _is_path(source):
            try:
                encoded = os.fsencode(source)
            except UnicodeEncodeError:  # a lone surrogate: no file has that name
                pass
            else:
                if 0 not in encoded:  # the byte as an int: a memchr, ten times quicker than b"\0"
                    if paths and walked != (type(source) is _Walked):
                        flush()
                    walked = type(source) is _Walked
                    paths.append(encoded)
                    given.append(source)
                    continue
        if paths:
            flush()
        if encoded is not None:
            pieces.append(_given_path(_nul_refusal(encoded), isinstance(os.fspath(source), bytes)))
            continue
        try:
            result = _read_one(source)[0]
        except (TypeError, UnicodeEncodeError) as error:
            result = _failed_result(repr(source), "argument", str(error))
        pieces.append(result)
    if paths:
        flush()
    return pieces


def _parse_jsonl(data):
    """The objects of JSONL bytes, parsed at once: each line is an object and
    no string in it holds a raw line end. The parse makes no reference cycle,
    so the cyclic collector, which would otherwise run many times over the
    new objects (and every older one still held), is paused for it."""
    collecting = gc.isenabled()
    gc.disable()
    try:
        return json.loads(b"[" + data.rstrip(b"\n").replace(b"\n", b",") + b"]")
    finally:
        if collecting:
            gc.enable()


def _results(pieces, walked=None, holes=False):
    """The dicts of a read batch. With `walked`, a folder's dict is replaced
    by what walked(folder) yields. A walked file that is not WAVE or AVI is
    left out, or with `holes` is None in its place."""
    for piece in pieces:
        if isinstance(piece, dict):
            if walked is not None and piece.get("error_kind") == "directory" and _is_url(piece.get("path") or ""):
                yield from walked(piece["path"])  # a bucket prefix, walked as a folder is
            else:
                yield piece
            continue
        data, kinds, given = piece
        results = _parse_jsonl(data)
        if b'"path_bytes"' in data:  # rare: only names that are not UTF-8 need their source
            for result, source in zip(results, given):
                _given_path(result, isinstance(os.fspath(source), bytes))
        if kinds is not None:  # a walk's files
            not_riff = _native.library().not_riff
            for result, kind in zip(results, kinds):
                if kind != not_riff:
                    yield result
                elif holes:
                    yield None
            continue
        if walked is None or b'"error_kind":"directory"' not in data:
            yield from results
            continue
        for result, source in zip(results, given):
            if result["error_kind"] == "directory":
                yield from walked(source)  # a folder is walked in its place, as the tool does
            else:
                yield result


def _walk_batches(folder, follow_symlinks=False):
    """What the walk of `folder` finds, in lists of up to _BATCH_FILES
    sources (_Walked paths, _Ready failures), as the walk goes: the first
    list can be read while the walk goes on."""
    as_bytes = isinstance(os.fspath(folder), bytes)
    batch = []
    for path, failure in _native.walk(os.fsencode(folder), follow_symlinks):
        if failure is None:
            batch.append(_Walked(path if as_bytes else os.fsdecode(path)))
        else:
            batch.append(_Ready(_given_path(json.loads(failure), as_bytes)))
        if len(batch) == _BATCH_FILES:
            yield batch
            batch = []
    if batch:
        yield batch


#: Threads that read a bucket prefix's objects (the tool's 32 URL workers).
_LISTED_WORKERS = 32


def _listed_results(prefix):
    def read_listed(paths):
        reader = _reader()
        data, kinds = reader.read_paths_kinds(paths)
        return [r for r, k in zip(_parse_jsonl(data), kinds) if reader.kind_name(k) != "not_riff"]

    _reader()
    pool = concurrent.futures.ThreadPoolExecutor(_LISTED_WORKERS, thread_name_prefix="riffmeta-s3")
    pending = collections.deque()
    try:
        for path, failure in _native.walk(os.fsencode(prefix), False):
            if failure is not None:
                while pending:
                    yield from pending.popleft().result()
                yield json.loads(failure)
                continue
            # One object a task: each waits on round trips, not on the cores.
            pending.append(pool.submit(read_listed, [path]))
            while len(pending) > 4 * _LISTED_WORKERS or (pending and pending[0].done()):
                yield from pending.popleft().result()
        while pending:
            yield from pending.popleft().result()
    finally:
        for future in pending:
            future.cancel()
        pool.shutdown(wait=True)


def walk(folder, *, follow_symlinks=False):
    """Yields the path of each file under ``folder`` as the ``riffmeta``
    tool walks a directory: depth first in name order, each folder once on
    any path from ``folder`` (a symbolic link back up the tree is not
    followed round, so a loop gives each file once), sockets, FIFOs and
    devices left out, symbolic links followed only with
    ``follow_symlinks`` (the tool's ``-L``). Paths are ``bytes`` when
    ``folder`` is, else ``str`` (``os.fsdecode``, as ``os.walk`` makes
    them). Every file is given, whatever it holds; ``read_many`` of a
    folder also leaves out the files that are not WAVE or AVI, as the tool
    does. A part of the tree that cannot be read is left out here (``read_many``
    gives its failure)."""
    as_bytes = isinstance(os.fspath(folder), bytes)
    try:
        _native.library()
    except _native.LoadError as error:
        raise ModuleError(str(error)) from None
    for path, failure in _native.walk(os.fsencode(folder), follow_symlinks):
        if failure is None:
            yield path if as_bytes else os.fsdecode(path)


def _failed_result(path, kind, message):
    return {
        "path": path,
        "ok": False,
        "error": message,
        "error_kind": kind,
        "type": None,
        "file_type": None,
        "type_name": None,
        "size": None,
        "declared_size": None,
        "truncated": False,
        "properties": [],
        "properties_dropped": 0,
        "notes": [],
    }


class _Done:
    """A future of what has been computed already: workers=1 reads on the
    calling thread."""

    def __init__(self, value):
        self._value = value

    def result(self):
        return self._value


def read_many(sources, workers=None, *, walk_folders=True):
    """Reads many files and yields their dicts in the order of ``sources``.

    ``sources`` is any iterable of what ``read`` takes; it is consumed as the
    results are taken, so a generator of millions of paths is fine. When
    taking the next source raises, the results of every source taken before
    are yielded first, then that exception is raised. Nothing
    is raised for a file that cannot be read: its dict has ``"ok": False``,
    ``"error"`` and ``"error_kind"``. A source of the wrong type gives such a
    dict with the kind ``"argument"``, as does a ``str`` that cannot be
    encoded (a lone surrogate); a path or URL that holds a NUL byte
    one with ``"not_found"`` or ``"url"``, as the tool gives.

    A folder is walked in its place as the tool walks one (``walk``): its
    files that are WAVE or AVI, each once, a symbolic link loop included, and
    a part of the tree that cannot be read as a failed dict. Its files are
    read by the workers while the walk goes on. With ``walk_folders=False``
    a folder is one failed dict (kind ``"directory"``) instead, so that each
    source gives exactly one dict (to ``zip`` them). Only a missing native
    library raises (``ModuleError``).

    ``workers`` threads read at once (default: the number of cores), each
    with a reader of its own, the native work outside the GIL; the thread
    that takes the results turns them into dicts (and walks the folders)
    meanwhile. With ``workers=1`` the calling thread reads them itself.
    """
    yield from _read_many(sources, workers, walk_folders)


def _read_many(sources, workers, walk_folders, holes=False):
    """read_many; with `holes`, a walked file left out is None in its place
    (riffmeta.dask's partitions keep their rows' numbers so)."""
    workers = (os.cpu_count() or 1) if workers is None else int(workers)
    if workers < 1:
        raise ValueError("workers must be at least 1")
    _reader()  # a missing library fails here, once, rather than in every worker
    pool = None
    if workers > 1:
        pool = concurrent.futures.ThreadPoolExecutor(workers, thread_name_prefix="riffmeta")
    submit = pool.submit if pool is not None else (lambda fn, arg: _Done(fn(arg)))
    # Enough queued to keep every worker busy; no more, so that memory stays
    # bounded however many sources, or files in a folder, there are.
    ahead = 2 * workers if pool is not None else 0

    def walked(folder):
        if _is_url(folder):  # a bucket prefix: its objects cost round trips, read by threads of their own
            yield from _listed_results(folder)
            return
        queued = collections.deque()
        for batch in _walk_batches(folder):
            queued.append(submit(_read_batch, batch))
            if len(queued) >= ahead:
                yield from _results(queued.popleft().result(), holes=holes)
        while queued:
            yield from _results(queued.popleft().result(), holes=holes)

    walker = walked if walk_folders else None
    pending = collections.deque()
    try:
        for batch, failure in _batches(sources):
            if batch:
                pending.append(submit(_read_batch, batch))
            if failure is not None:
                while pending:
                    yield from _results(pending.popleft().result(), walker, holes)
                raise failure
            if len(pending) >= ahead:
                yield from _results(pending.popleft().result(), walker, holes)
        while pending:
            yield from _results(pending.popleft().result(), walker, holes)
    finally:
        # Also when the caller stops early: batches not begun are dropped, and
        # no worker outlives the generator.
        if pool is not None:
            pool.shutdown(wait=True, cancel_futures=True)


def _batches(sources):
    """The sources in lists of up to _BATCH_FILES, each with None, or (the
    last) with the exception that taking the next source raised: the
    sources taken before it are still read, then it is raised."""
    it = iter(sources)
    while True:
        batch = []
        try:
            for source in itertools.islice(it, _BATCH_FILES):
                batch.append(source)
        except Exception as error:  # an interrupt is not held back for the reads
            yield batch, error
            return
        if not batch:
            return
        yield batch, None


def configure(*, ca_file=None, insecure=False, request_timeout=None, max_time=None, same_host=False,
              buffer_kb=None, base_properties=False, s3_endpoint=None, s3_region=None, s3_path_style=None,
              s3_unsigned=False, s3_page_keys=None, forward_budget=None):
    """Sets how the readers opened from now on read, in this process.

    ``ca_file``: a PEM file of the certificates that HTTPS servers are
    checked against instead of the system's. ``insecure=True``: check
    neither the certificate nor the server's name (never the default).
    ``request_timeout``: the longest one HTTP request may take, in seconds
    (default 60; ``request_timeout_ms`` in the C interface; the tool has no
    such option: its ``--timeout`` is the connect and stall time).
    ``max_time``: the longest one URL's file may take, all its requests,
    redirects, retries and waits, in seconds (default 60; the tool's
    ``--max-time``).
    ``same_host=True``: follow redirects only to the host the URL names.
    ``forward_budget``: from a server that ignores Range requests, read at
    most this many MiB of a file, 1 to 1048576 (default 64; the tool's
    ``--forward-budget``, ``forward_budget_mib`` in the C interface); what
    was read stands and the result says ``"incomplete"``
    (``no_range_support``).
    ``buffer_kb``: the module's read buffer, 1 to 65536 KB (default 2);
    a process-wide setting of the module, kept until it is set again.
    ``base_properties=True``: only what the module's base set emits, as the
    tool's ``--base-properties``: a text cut by the file's end or a failed
    read is then not marked ``"cut"``.
    ``s3://`` objects and prefixes: ``s3_endpoint`` an S3-compatible store's
    URL (else ``AWS_ENDPOINT_URL_S3``, ``AWS_ENDPOINT_URL``, the profile's,
    else AWS), ``s3_region`` (else ``AWS_REGION``, ``AWS_DEFAULT_REGION``, the
    profile's, else us-east-1), ``s3_path_style`` True for ENDPOINT/BUCKET/KEY,
    False for BUCKET.ENDPOINT/KEY (default: path-style for an endpoint of
    one's own, virtual-host on AWS), ``s3_unsigned=True`` for a public
    bucket, ``s3_page_keys`` keys per listing page (1 to 1000). Credentials
    are never an argument: they are found as the AWS CLI finds them
    (``AWS_ACCESS_KEY_ID``, ``AWS_SECRET_ACCESS_KEY``, ``AWS_SESSION_TOKEN``,
    ``AWS_PROFILE`` with ~/.aws/credentials and ~/.aws/config).
    Every thread's reader is opened again with these at its next read; call
    it with no argument to go back to the defaults (but the buffer's). Dask workers are other
    processes: run it there too (``client.run(riffmeta.configure, ...)``).
    """
    if buffer_kb is not None and not 1 <= int(buffer_kb) <= 65536:
        raise ValueError("buffer_kb must be from 1 to 65536")
    if request_timeout is not None and not 0 < float(request_timeout) <= 4294967:
        raise ValueError("request_timeout must be a positive number of seconds")
    if max_time is not None and not 0 < float(max_time) <= 4294967:
        raise ValueError("max_time must be a positive number of seconds")
    if forward_budget is not None and (type(forward_budget) is not int or not 1 <= forward_budget <= 1 << 20):
        raise ValueError("forward_budget must be a whole number of MiB from 1 to 1048576")
    if ca_file is not None and not os.path.isfile(ca_file):
        raise FileNotFoundError(f"no CA file {ca_file}")
    if s3_page_keys is not None and not 1 <= int(s3_page_keys) <= 1000:
        raise ValueError("s3_page_keys must be from 1 to 1000")
    if s3_path_style not in (None, True, False):
        raise ValueError("s3_path_style must be None, True or False")
    _native.configure({
        "ca_file": os.fspath(ca_file) if ca_file is not None else None,
        "insecure": bool(insecure),
        "request_timeout_ms": max(1, int(float(request_timeout) * 1000)) if request_timeout is not None else None,
        "max_time_ms": max(1, int(float(max_time) * 1000)) if max_time is not None else None,
        "same_host": bool(same_host),
        "buffer_kb": int(buffer_kb) if buffer_kb is not None else None,
        "base_properties": bool(base_properties),
        "s3_endpoint": str(s3_endpoint) if s3_endpoint else None,
        "s3_region": str(s3_region) if s3_region else None,
        "s3_path_style": s3_path_style,
        "s3_unsigned": bool(s3_unsigned),
        "s3_page_keys": int(s3_page_keys) if s3_page_keys is not None else None,
        "forward_budget_mib": forward_budget,
    })


def library_path():
    """The path of the host library this package uses (loading it if needed)."""
    try:
        return _native.library().path
    except _native.LoadError as error:
        raise ModuleError(str(error)) from None
