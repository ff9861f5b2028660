"""riffmeta on a Dask cluster: the metadata of many files as one
``dask.dataframe.DataFrame``.

    >>> import riffmeta.dask
    >>> frame = riffmeta.dask.read_metadata(paths)      # reads nothing yet
    >>> frame[frame.channels == 2].path.compute()

Each partition is a slice of the sources, read by a worker with
``riffmeta.read_many`` into ``riffmeta.to_dataframe``. The workers need the
package and its native libraries as the client does (the same environment,
or ``RIFFMETA_MODULE`` set for them). A lost worker's partitions are read
again by Dask, so a result holds every file once.
"""

import json
import math

import dask.dataframe as dd

import riffmeta

#: Files per partition when ``npartitions`` is not given, so that a cluster
#: gets many tasks for a long list and each task is worth its scheduling.
FILES_PER_PARTITION = 1000
#: The fewest partitions made by default (as long as there are as many files),
#: so that a short list still spreads over a cluster's workers.
MIN_PARTITIONS = 32


def _read_partition(part):
    """One partition: (first row number, sources, threads) into a DataFrame
    whose index continues the row numbers across partitions. Only the
    columns of COLUMNS: the meta is known before any file is read, so the
    per-stream columns stay in the "streams" list."""
    import pandas as pd

    start, sources, workers = part
    results = riffmeta.read_many(sources, workers=workers, walk_folders=False)  # one row a source
    frame = riffmeta.to_dataframe(results, index=pd.RangeIndex(start, start + len(sources)))
    return frame[list(riffmeta.COLUMNS)]


def read_metadata(sources, npartitions=None, workers=1, walk_folders=False):
    """A Dask DataFrame of the metadata of ``sources``, one row a file.

    ``sources`` is a sequence of paths or URLs (file objects cannot travel
    to workers). Its columns and dtypes are ``riffmeta.COLUMNS`` and
    ``riffmeta.DTYPES`` (the frame's ``meta`` is declared, so building the
    graph reads no file; the per-stream columns of ``to_dataframe`` are not
    among them, each stream's values are in ``streams``); the index is the source's position, with known
    divisions. A file that cannot be read is a row with ``ok`` false and its
    ``error_kind``.

    ``npartitions`` defaults to one per ``FILES_PER_PARTITION`` files, at
    least ``MIN_PARTITIONS`` (at most one a file); ``workers`` is the number
    of threads ``read_many`` uses inside each task (Dask's own threads and
    processes already spread the tasks).

    With ``walk_folders``, a local folder among ``sources`` stands for the
    files ``riffmeta.walk`` finds in it, each a row (here, unlike the tool and ``read_many``, also
    the files that are not WAVE or AVI, with ``ok`` false: the rows are
    counted before any file is read).

    A bucket prefix (``"s3://bucket/prefix/"``, also given alone as
    ``sources``) always stands for its objects: it is listed once, here on
    the client, and each listing page (``configure(s3_page_keys=)``, 1000 keys
    by default) is a partition unless ``npartitions`` is given. The workers
    find their credentials as the client does (the environment or
    ~/.aws of their machine).
    """
    if isinstance(sources, (str, bytes)) or hasattr(sources, "__fspath__"):
        sources = [sources]
    sources = [s if isinstance(s, (str, bytes)) else _plain(s) for s in sources]
    listed = any(_is_prefix(s) for s in sources)
    sources = _walked(sources, walk_folders)
    total = len(sources)
    meta = riffmeta.empty_dataframe()
    if total == 0:
        return dd.from_pandas(meta, npartitions=1)
    if npartitions is None and listed:
        npartitions = math.ceil(total / _page_keys())  # a page a partition
    if npartitions is None:
        npartitions = min(total, max(MIN_PARTITIONS, math.ceil(total / FILES_PER_PARTITION)))
    npartitions = max(1, min(int(npartitions), total))
    size = math.ceil(total / npartitions)
    starts = list(range(0, total, size))
    parts = [(start, sources[start : start + size], workers) for start in starts]
    divisions = tuple(starts) + (total - 1,)
    return dd.from_map(
        _read_partition,
        parts,
        meta=meta,
        divisions=divisions,
        label="riffmeta-read-metadata",
        token=_token(sources, size, workers),
        enforce_metadata=False,
    )


def _plain(source):
    import os

    if isinstance(source, os.PathLike):
        return os.fspath(source)
    raise TypeError(f"riffmeta.dask.read_metadata takes paths or URLs, not {type(source).__name__}")


def _token(sources, size, workers):
    """A deterministic name for the graph of these sources and partitions, so
    that the same call twice names the same tasks (without hashing every
    path's tuple again per partition)."""
    from dask.base import tokenize

    return tokenize("riffmeta.read_metadata", riffmeta.__version__, sources, size, workers)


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
    local folder, replaced by what it holds. A prefix that cannot be listed
    raises: the frame's rows would be counted wrong."""
    import os

    out = []
    for source in sources:
        if _is_prefix(source):
            for path, failure in riffmeta._native.walk(os.fsencode(source), False):
                if failure is not None:
                    raise riffmeta.error_for(json.loads(failure))
                out.append(path.decode("utf-8", "surrogateescape"))
        elif walk_folders and riffmeta._is_path(source) and os.path.isdir(source):
            out.extend(riffmeta.walk(source))
        else:
            out.append(source)
    return out
