"""Flat rows of result dicts: one a file, a column per property name, with
types that do not depend on what the files hold."""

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
    ("incomplete", "string"),
)
# Lists, never missing: streams (dicts of _STREAM_KEYS), properties (read()'s
# dicts: every property in file order, repeated ones included) and notes
# (strings).
_LIST_COLUMNS = ("streams", "properties", "notes")

_FIRST_PROPERTY = len(_FILE_COLUMNS)
_CUT_SLOT = [c for c, _ in _FILE_COLUMNS].index("cut")
_INCOMPLETE_SLOT = [c for c, _ in _FILE_COLUMNS].index("incomplete")

# The keys of a stream's dict, in the order documented: the library's base
# stream properties (_table checks that they are these), then any stream
# property of the extended set, in the table's order.
_STREAM_KEYS = ("frame_width", "frame_height", "channels", "sample_rate", "stream_name")

# The first number past the module's base set: numbers from here on come
# only with the extended set (configure(base_properties=False), the default).
_EXTENDED_FIRST = 0x10000

_DTYPE_OF = {int: "Int64", float: "Float64", str: "string"}

_tables = {}


def _table():
    """What the columns are made of, from the library's property table
    (riffmeta_property_at) the first time it is asked for: with the base set
    only (configure(base_properties=True)) its base rows, as before the
    extended set existed."""
    from . import _native

    base = _native.base_properties()
    if base not in _tables:
        from ._errors import ModuleError

        try:
            properties = _native.library().properties
        except _native.LoadError as error:
            raise ModuleError(str(error)) from None
        if base:
            properties = tuple(p for p in properties if p[0] < _EXTENDED_FIRST)
        base_streams = {field for number, _, _, stream, _, field in properties if stream and number < _EXTENDED_FIRST}
        assert base_streams == set(_STREAM_KEYS), properties
        stream_keys = _STREAM_KEYS + tuple(
            field for number, _, _, stream, _, field in properties if stream and number >= _EXTENDED_FIRST)
        names = tuple((number, field, kind) for number, _, kind, _, _, field in properties)
        columns = tuple(c for c, _ in _FILE_COLUMNS) + tuple(n for _, n, _ in names) + _LIST_COLUMNS
        dtypes = dict(
            list(_FILE_COLUMNS)
            + [(n, _DTYPE_OF[t]) for _, n, t in names]
            + [(c, "object") for c in _LIST_COLUMNS]
        )
        slots = {name: _FIRST_PROPERTY + i for i, (_, name, _) in enumerate(names)}
        _tables[base] = {"PROPERTY_NAMES": names, "COLUMNS": columns, "DTYPES": dtypes, "slots": slots,
                         "empty": [None] * len(names), "index": {name: i for i, (_, name, _) in enumerate(names)},
                         "types": {name: kind for _, name, kind in names},
                         "fields": {number: name for number, name, _ in names}, "stream_keys": stream_keys}
    return _tables[base]


def __getattr__(name):
    # PROPERTY_NAMES (number, field name, type of the value; in number order),
    # COLUMNS (of to_records and to_dataframe, in order) and DTYPES (the
    # pandas dtype of each column) are the library's table: made when first
    # read.
    if name in ("PROPERTY_NAMES", "COLUMNS", "DTYPES"):
        return _table()[name]
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")


def _streams(properties, table):
    """The streams of an AVI file, in number order: each property's
    "stream" (the host's grouping, as its readable output shows it) says
    which one it describes."""
    streams = []
    fields = table["fields"]
    for prop in properties:
        number = prop.get("stream")
        if number is None:
            continue
        while len(streams) < number:
            streams.append(dict.fromkeys(table["stream_keys"]))
        stream = streams[number - 1]
        name = fields.get(prop["number"])
        if name in stream and stream[name] is None:
            stream[name] = prop["value"]
    return streams


_FILE_KEYS = tuple(c for c, _ in _FILE_COLUMNS)


def _row(result, table):
    """One result dict as a list of values in COLUMNS order and a dict of
    its further columns (``streamN.name``, ``name.K``): the tool's CSV rule,
    one value of one place per column."""
    get = result.get
    row = [get(key) for key in _FILE_KEYS]
    row += table["empty"]
    properties = get("properties") or ()
    cells = {}
    any_cut = False
    fields = table["fields"]
    for prop in properties:
        value = prop["value"]
        if type(value) is str and prop.get("cut", False):
            any_cut = True
        name = fields.get(prop["number"])
        if name is None:
            continue  # a number the host has no name for (or not of this set): in "properties" only
        stream = prop.get("stream")
        column = name if stream is None else f"stream{stream}.{name}"
        if column in cells:
            if type(value) is str:
                cells[column] += " | " + value
                continue
            base, occurrence = column, 2
            while column in cells:
                column = f"{base}.{occurrence}"
                occurrence += 1
        cells[column] = value
    extra = {}
    slots = table["slots"]
    for column, value in cells.items():
        slot = slots.get(column)
        if slot is not None:
            row[slot] = value
        else:
            extra[column] = value
    row[_CUT_SLOT] = any_cut
    incomplete = get("incomplete")
    row[_INCOMPLETE_SLOT] = incomplete["kind"] if incomplete else None
    row.append(_streams(properties, table))
    row.append([dict(prop) for prop in properties])
    row.append(list(get("notes") or ()))
    return row, extra


def _extra_order(column, table):
    """Further columns by stream, property and occurrence."""
    stream = 0
    if column.startswith("stream"):
        number, _, column = column[len("stream"):].partition(".")
        stream = int(number)
    name, _, occurrence = column.partition(".")
    return stream, table["index"].get(name, len(table["index"])), int(occurrence or 1)


def _extra_dtype(column, table):
    name = column.split(".")[1] if column.startswith("stream") else column.split(".")[0]
    return _DTYPE_OF.get(table["types"].get(name), "string")


def to_records(results):
    """Flat records of result dicts: one dict a file with the keys of
    ``COLUMNS``, then the file's further columns.

    One meaning per column, the tool's CSV rule: file keys (``path``,
    ``ok``, ``error``, ``error_kind``, ``type``, ``file_type``,
    ``type_name``, ``size``, ``declared_size``, ``truncated``,
    ``properties_dropped``: the properties past the host's bounds of one
    file, 0 normally; ``cut``: some text of the file lost its end to the
    file's end or a failed read, so its column holds only the start of it;
    ``incomplete``: the kind of the result's ``incomplete``, such as
    ``"no_range_support"``, when a bound stopped the read before the file's
    end, else ``None``),
    then one key per property field name (its name, or ``name@source`` for
    a name that an earlier property of the table has: ``title@id3``; with
    ``configure(base_properties=True)`` the base set's only) holding the
    file's own value of it or an
    AVI main header's (``None`` when it has none; never a stream's; texts
    that repeat joined with ``" | "``), then three lists: ``streams`` (an
    AVI file's streams, each a dict of ``frame_width``, ``frame_height``,
    ``channels``, ``sample_rate`` and ``stream_name``, ``None`` where a
    stream lacks one), ``properties`` (every property in file order,
    repeated ones included, each the dict ``read()`` gives: ``number``,
    ``name``, ``value``, for a text ``charset``, ``encoding``, ``lossy``,
    ``clipped`` and ``cut``, then ``scope`` and ``stream``) and ``notes``.
    After these come the file's further columns: ``streamN.name`` for each
    stream's value (``stream2.channels``) and ``name.K`` for a number that
    occurs a K-th time in the same place (a second format chunk's
    ``channels.2``), so a number column holds one number.
    """
    table = _table()
    columns = table["COLUMNS"]
    records = []
    for result in results:
        row, extra = _row(result, table)
        record = dict(zip(columns, row))
        record.update(extra)
        records.append(record)
    return records


def empty_dataframe():
    """A DataFrame with no rows and the columns and dtypes of to_dataframe."""
    import pandas as pd

    table = _table()
    return pd.DataFrame({c: pd.Series(dtype=table["DTYPES"][c]) for c in table["COLUMNS"]})


def to_dataframe(results, index=None):
    """A pandas DataFrame of result dicts: the records of ``to_records`` as
    rows. The columns of ``COLUMNS`` come first, with the dtypes of
    ``DTYPES`` whatever the files hold (nullable ``string``, ``Int64``, ``Float64`` and
    ``boolean``, lists as objects), so that frames of different files
    concatenate with one schema; then the further columns that the files at
    hand have (``streamN.name``, ``name.K``), by stream, property and
    occurrence, ``Int64``, ``Float64`` (a decimal value: a duration) or
    ``string`` by the property's type. The
    ``properties`` column holds dicts whose ``value`` is a text or a number,
    as ``read()`` gives them. ``index`` defaults to 0, 1, 2, ...
    """
    import pandas as pd

    table = _table()
    rows = []
    extras = []
    for result in results:
        row, extra = _row(result, table)
        rows.append(row)
        extras.append(extra)
    if not rows:
        frame = empty_dataframe()
        if index is not None:
            frame.index = index
        return frame
    columns = list(zip(*rows))
    data = {}
    for name, values in zip(table["COLUMNS"], columns):
        dtype = table["DTYPES"][name]
        if dtype == "object":
            series = pd.Series(values, dtype=object, index=index)
        else:
            series = pd.Series(values, dtype=object, index=index).astype(dtype)
        data[name] = series
    further = sorted({column for extra in extras for column in extra}, key=lambda c: _extra_order(c, table))
    for name in further:
        values = [extra.get(name) for extra in extras]
        data[name] = pd.Series(values, dtype=object, index=index).astype(_extra_dtype(name, table))
    return pd.DataFrame(data, columns=list(table["COLUMNS"]) + further, index=index)
