"""Flat rows of result dicts: one a file, a column per property name, with
types that do not depend on what the files hold."""

# The host's stable names of the property numbers (host/README.md), in
# number order, each with the type of its value.
PROPERTY_NAMES = (
    (165, "artist", str),
    (168, "comments", str),
    (170, "copyright", str),
    (171, "creation_date", str),
    (172, "stream_name", str),
    (178, "genre", str),
    (180, "maker_note", str),
    (186, "model", str),
    (187, "title", str),
    (193, "product", str),
    (196, "source", str),
    (198, "software", str),
    (203, "frame_width", int),
    (204, "frame_height", int),
    (207, "keywords", str),
    (208, "related_image", str),
    (209, "recording_time", str),
    (210, "maker", str),
    (211, "archival_location", str),
    (212, "commissioned", str),
    (213, "cropped", str),
    (214, "dimensions", str),
    (215, "dots_per_inch", str),
    (216, "engineer", str),
    (217, "lightness", str),
    (218, "medium", str),
    (219, "palette", str),
    (220, "subject", str),
    (221, "sharpness", str),
    (222, "source_form", str),
    (223, "technician", str),
    (224, "channels", int),
    (225, "sample_rate", int),
)

_FILE_COLUMNS = (
    ("path", "string"),
    ("ok", "boolean"),
    ("error", "string"),
    ("error_kind", "string"),
    ("type", "string"),
    ("file_type", "Int64"),
    ("type_name", "string"),
    ("size", "Int64"),
    ("declared_size", "Int64"),
    ("truncated", "boolean"),
    ("properties_dropped", "Int64"),
    ("cut", "boolean"),
)
# Lists, never missing: streams (dicts of _STREAM_KEYS), properties (dicts
# of number, name, text, integer, stream, cut: every property in file order,
# repeated ones included) and notes (strings).
_LIST_COLUMNS = ("streams", "properties", "notes")

#: The columns of to_records and to_dataframe, in order.
COLUMNS = tuple(c for c, _ in _FILE_COLUMNS) + tuple(n for _, n, _ in PROPERTY_NAMES) + _LIST_COLUMNS
#: The pandas dtype of each column.
DTYPES = dict(
    list(_FILE_COLUMNS)
    + [(n, "Int64" if t is int else "string") for _, n, t in PROPERTY_NAMES]
    + [(c, "object") for c in _LIST_COLUMNS]
)

_NAME_OF = {number: name for number, name, _ in PROPERTY_NAMES}
_PROPERTY_INDEX = {name: i for i, (_, name, _) in enumerate(PROPERTY_NAMES)}
_FIRST_PROPERTY = len(_FILE_COLUMNS)
_CUT_SLOT = [c for c, _ in _FILE_COLUMNS].index("cut")

_STREAM_KEYS = ("frame_width", "frame_height", "channels", "sample_rate", "stream_name")


def _streams(properties):
    """The streams of an AVI file, in number order: each property's
    "stream" (the host's grouping, as its readable output shows it) says
    which one it describes."""
    streams = []
    for prop in properties:
        number = prop.get("stream")
        if number is None:
            continue
        while len(streams) < number:
            streams.append(dict.fromkeys(_STREAM_KEYS))
        stream = streams[number - 1]
        name = prop["name"]
        if name in stream and stream[name] is None:
            stream[name] = prop["value"]
    return streams


_FILE_KEYS = tuple(c for c, _ in _FILE_COLUMNS)
_PROPERTY_SLOTS = {name: _FIRST_PROPERTY + i for i, (_, name, _) in enumerate(PROPERTY_NAMES)}
_EMPTY_PROPERTIES = [None] * len(PROPERTY_NAMES)


def _row(result):
    """One result dict as a list of values in COLUMNS order."""
    get = result.get
    row = [get(key) for key in _FILE_KEYS]
    row += _EMPTY_PROPERTIES
    properties = get("properties") or ()
    flat = []
    slots = _PROPERTY_SLOTS
    any_cut = False
    for prop in properties:
        value = prop["value"]
        name = prop["name"]
        stream = prop.get("stream")
        if type(value) is str:
            cut = prop.get("cut", False)
            any_cut = any_cut or cut
            flat.append({"number": prop["number"], "name": name, "text": value, "integer": None, "stream": stream,
                         "cut": cut})
        else:
            flat.append({"number": prop["number"], "name": name, "text": None, "integer": value, "stream": stream,
                         "cut": False})
        slot = slots.get(name)
        if slot is not None and row[slot] is None:
            row[slot] = value
    row[_CUT_SLOT] = any_cut
    streams = _streams(properties)
    row.append(streams)
    row.append(flat)
    row.append(list(get("notes") or ()))
    return row


def to_records(results):
    """Flat records of result dicts: one dict a file with the keys of
    ``COLUMNS``.

    File keys (``path``, ``ok``, ``error``, ``error_kind``, ``type``,
    ``file_type``, ``type_name``, ``size``, ``declared_size``,
    ``truncated``, ``properties_dropped``: the properties past the host's
    bounds of one file, 0 normally; ``cut``: some text of the file lost its
    end to the file's end or a failed read, so its column holds only the
    start of it), then one key per property name holding the first value
    of that property in the file (``None`` when it has none), then three
    lists: ``streams`` (an AVI file's streams, each a dict of
    ``frame_width``, ``frame_height``, ``channels``, ``sample_rate`` and
    ``stream_name``, ``None`` where a stream lacks one), ``properties``
    (every property in file order, repeated ones included, each a dict of
    ``number``, ``name``, ``text``, ``integer`` (one of these two ``None``),
    ``stream``, the number of the stream it describes or ``None``, and
    ``cut``, true for a text that lost its end) and ``notes``.
    """
    return [dict(zip(COLUMNS, _row(result))) for result in results]


def empty_dataframe():
    """A DataFrame with no rows and the columns and dtypes of to_dataframe."""
    import pandas as pd

    return pd.DataFrame({c: pd.Series(dtype=DTYPES[c]) for c in COLUMNS})


def to_dataframe(results, index=None):
    """A pandas DataFrame of result dicts: the records of ``to_records`` as
    rows, with the dtypes of ``DTYPES`` whatever the files hold (nullable
    ``string``, ``Int64`` and ``boolean``, lists as objects), so that frames
    of different files concatenate and write to Parquet with one schema.
    ``index`` defaults to 0, 1, 2, ...
    """
    import pandas as pd

    rows = [_row(result) for result in results]
    if not rows:
        frame = empty_dataframe()
        if index is not None:
            frame.index = index
        return frame
    columns = list(zip(*rows))
    data = {}
    for name, values in zip(COLUMNS, columns):
        dtype = DTYPES[name]
        if dtype == "object":
            series = pd.Series(values, dtype=object, index=index)
        else:
            series = pd.Series(values, dtype=object, index=index).astype(dtype)
        data[name] = series
    return pd.DataFrame(data, columns=list(COLUMNS), index=index)
