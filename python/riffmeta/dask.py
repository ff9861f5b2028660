"""riffmeta on a Dask cluster: the metadata of many files as one
``dask.dataframe.DataFrame``.

    >>> import riffmeta.dask
    >>> frame = riffmeta.dask.read_metadata(paths)      # reads nothing yet
    >>> frame[frame.channels == 2].path.compute()

Each partition is a slice of the sources (a folder's walked on the client
first), read by a worker with ``riffmeta.read_many`` into
``riffmeta.to_dataframe``. The workers need the
package and its native libraries as the client does (the same environment,
or ``RIFFMETA_MODULE`` set for them). A lost worker's partitions are read
again by Dask, so a result holds every file once.
"""

import json
import math
import re

import dask.dataframe as dd

import riffmeta

#: Files per partition when ``npartitions`` is not given, so that a cluster
#: gets many tasks for a long list and each task is worth its scheduling.
FILES_PER_PARTITION = 1000
#: The fewest partitions made by default (as long as there are as many files),
#: so that a short list still spreads over a cluster's workers.
MIN_PARTITIONS = 32

# A further column: "streamN.name", "name.K" or both.
_EXTRA = re.compile(r"(?:stream([1-9][0-9]*)\.)?([a-z_0-9]+?)(?:\.([2-9]|[1-9][0-9]+))?")


def _read_partition(part):
    """One partition: (first row number, sources, which of them a walk
    found, threads, further columns) into a DataFrame whose index continues
    the row numbers across partitions. A walked file that is not WAVE or AVI
    leaves its number out, as the tool leaves it out; the other numbers stay
    within the partition's division."""
    import pandas as pd

    start, sources, walked, workers, extra = part
    given = [riffmeta._Walked(s) if w else (riffmeta._Ready(s) if isinstance(s, dict) else s)
             for s, w in zip(sources, walked)]
    results = list(riffmeta._read_many(given, workers, walk_folders=False, holes=True))  # one a source
    kept = [r for r in results if r is not None]
    index = pd.Index([start + i for i, r in enumerate(results) if r is not None], dtype="int64")
    frame = riffmeta.to_dataframe(kept, index=index)
    for column, dtype in _extra_dtypes(extra).items():
        if column not in frame.columns:
            frame[column] = pd.Series(pd.NA, index=frame.index, dtype=dtype)
    return frame[list(riffmeta.COLUMNS) + list(extra)]


def _extra_dtypes(extra):
    """The dtype of each further column, by its property's type; a name that
    is none of the forms to_dataframe makes is refused."""
    from . import _records

    types = _records._table()["types"]
    dtypes = {}
    for column in extra:
        match = _EXTRA.fullmatch(column)
        if match is None or match.group(2) not in types or not (match.group(1) or match.group(3)):
            raise ValueError(f"{column!r} is not a further column of to_dataframe (streamN.name or name.K)")
        dtypes[column] = "Int64" if types[match.group(2)] is int else "string"
    return dtypes


def read_metadata(sources, npartitions=None, workers=1, walk_folders=True, extra_columns=()):
    """A Dask DataFrame of the metadata of ``sources``, one row a file.

    ``sources`` is a sequence of paths or URLs (file objects cannot travel
    to workers). Its columns and dtypes are ``riffmeta.COLUMNS`` and
    ``riffmeta.DTYPES``, then ``extra_columns``; the index is the row's
    position among the files, with known divisions. A file that cannot be
    read is a row with ``ok`` false and its ``error_kind``.

    A local folder among ``sources`` is walked on the client, once, as
    ``read_many`` walks it (``riffmeta.walk``): each file found is a row,
    spread over the partitions like the other sources, and a part of the
    tree that cannot be read is a failed row. A walked file that is not WAVE
    or AVI by its first bytes has no row, as the tool and ``read_many`` leave
    it out (its position is skipped, so the index has a gap there). With
    ``walk_folders=False`` a folder is one failed row (``directory``).

    The per-stream and repeated columns of ``to_dataframe``
    (``stream2.channels``, ``channels.2``) depend on what the files hold,
    but Dask needs the frame's ``meta`` before any file is read, and a
    partition must not bring columns the others lack. So they are named in
    ``extra_columns``: each is then a column of every partition, typed by its
    property (``Int64`` or ``string``), empty where a file has no such value.
    Every value stays in the ``streams`` and ``properties`` lists too.

    ``npartitions`` defaults to one per ``FILES_PER_PARTITION`` files, at
    least ``MIN_PARTITIONS`` (at most one a file); ``workers`` is the number
    of threads ``read_many`` uses inside each task (Dask's own threads and
    processes already spread the tasks).

    A bucket prefix (``"s3://bucket/prefix/"``, also given alone as
    ``sources``) always stands for its objects: it is listed once, here on
    the client, and each listing page (``configure(s3_page_keys=)``, 1000 keys
    by default) is a partition unless ``npartitions`` is given; an object
    that is not WAVE or AVI has no row, as in a folder. The workers
    find their credentials as the client does (the environment or
    ~/.aws of their machine).
    """
    import pandas as pd

    if isinstance(sources, (str, bytes)) or hasattr(sources, "__fspath__"):
        sources = [sources]
    sources = [s if isinstance(s, (str, bytes)) else _plain(s) for s in sources]
    extra = tuple(extra_columns)
    dtypes = _extra_dtypes(extra)
    listed = any(_is_prefix(s) for s in sources)
    sources, walked = _walked(sources, walk_folders)
    total = len(sources)
    meta = riffmeta.empty_dataframe()
    for column in extra:
        meta[column] = pd.Series(dtype=dtypes[column])
    if total == 0:
        return dd.from_pandas(meta, npartitions=1)
    if npartitions is None and listed:
        npartitions = math.ceil(total / _page_keys())  # a page a partition
    if npartitions is None:
        npartitions = min(total, max(MIN_PARTITIONS, math.ceil(total / FILES_PER_PARTITION)))
    npartitions = max(1, min(int(npartitions), total))
    size = math.ceil(total / npartitions)
    starts = list(range(0, total, size))
    parts = [(start, sources[start : start + size], walked[start : start + size], workers, extra) for start in starts]
    divisions = tuple(starts) + (total - 1,)
    return dd.from_map(
        _read_partition,
        parts,
        meta=meta,
        divisions=divisions,
        label="riffmeta-read-metadata",
        token=_token(sources, walked, size, workers, extra),
        enforce_metadata=False,
    )


def _plain(source):
    import os

    if isinstance(source, os.PathLike):
        return os.fspath(source)
    raise TypeError(f"riffmeta.dask.read_metadata takes paths or URLs, not {type(source).__name__}")


def _token(*parts):
    """A deterministic name for the graph of these sources and partitions, so
    that the same call twice names the same tasks (without hashing every
    path's tuple again per partition)."""
    from dask.base import tokenize

    return tokenize("riffmeta.read_metadata", riffmeta.__version__, *parts)


def _is_prefix(source):
    """An s3:// location that names a prefix (or a whole bucket)."""
    text = source.decode("utf-8", "surrogateescape") if isinstance(source, bytes) else source
    if not text[:5].lower() == "s3://":
        return False
    rest = text[5:]
    return "/" not in rest or rest.endswith("/")


def _page_keys():
    from riffmeta import _native

    return _native._settings.get("s3_page_keys") or 1000


def _walked(sources, walk_folders):
    """The sources with each bucket prefix, and with ``walk_folders`` each
    local folder, replaced by what it holds (paths, and for a folder the
    failed dicts of what could not be read), and for each whether a walk or
    a listing found it. A prefix that cannot be listed raises: the frame's
    rows would be counted wrong."""
    import os

    out = []
    walked = []
    for source in sources:
        if _is_prefix(source):
            for path, failure in riffmeta._native.walk(os.fsencode(source), False):
                if failure is not None:
                    raise riffmeta.error_for(json.loads(failure))
                out.append(path.decode("utf-8", "surrogateescape"))
                walked.append(True)
        elif walk_folders and riffmeta._is_path(source) and os.path.isdir(source):
            for batch in riffmeta._walk_batches(source):
                for found in batch:
                    is_path = type(found) is riffmeta._Walked
                    out.append(found.path if is_path else dict(found))
                    walked.append(is_path)
        else:
            out.append(source)
            walked.append(False)
    return out, walked
