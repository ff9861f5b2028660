"""The host library's C interface (riffmeta_host.h) through ctypes.

ctypes releases the GIL for the length of every foreign call, so readers on
different threads run the native work in parallel; the read, seek and size
callbacks of riffmeta_read_io take it back while they run Python code.
"""

import ctypes
import operator
import os
import shutil
import sys
import sysconfig
import threading

API_VERSION = 1

_HOST_LIBRARY_NAMES = ("libriffmeta_host.so.0", "libriffmeta_host.so")

_READ_FN = ctypes.CFUNCTYPE(ctypes.c_int64, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t)
_SEEK_FN = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_uint64)
_SIZE_FN = ctypes.CFUNCTYPE(ctypes.c_int64, ctypes.c_void_p)


class IoCallbacks(ctypes.Structure):
    """struct riffmeta_io."""

    _fields_ = [("user", ctypes.c_void_p), ("read", _READ_FN), ("seek", _SEEK_FN), ("size", _SIZE_FN)]


class PropertyInfo(ctypes.Structure):
    """struct riffmeta_property_info."""

    _fields_ = [
        ("number", ctypes.c_uint32),
        ("name", ctypes.c_char_p),
        ("integer", ctypes.c_int),
        ("stream", ctypes.c_int),
        ("source", ctypes.c_char_p),
        ("decimal", ctypes.c_int),
        ("field", ctypes.c_char_p),
    ]


class Options(ctypes.Structure):
    """struct riffmeta_options."""

    _fields_ = [
        ("size", ctypes.c_uint32),
        ("buffer_kb", ctypes.c_uint32),
        ("request_timeout_ms", ctypes.c_uint32),
        ("ca_file", ctypes.c_char_p),
        ("insecure", ctypes.c_int),
        ("max_time_ms", ctypes.c_uint32),
        ("same_host", ctypes.c_int),
        ("base_properties", ctypes.c_int),
        ("s3_endpoint", ctypes.c_char_p),
        ("s3_region", ctypes.c_char_p),
        ("s3_addressing", ctypes.c_int),
        ("s3_unsigned", ctypes.c_int),
        ("s3_page_keys", ctypes.c_uint32),
        ("forward_budget_mib", ctypes.c_uint32),
    ]


# What configure() set, and how many times it did: a thread's reader opened
# under older settings is opened again at its next read.
_settings = {}
_generation = 0


def base_properties():
    """Whether configure() asked for the module's base set only."""
    return bool(_settings.get("base_properties"))


def configure(settings):
    global _settings, _generation
    _settings = dict(settings)
    _generation += 1


class LoadError(Exception):
    """The host library or the module could not be loaded; the message says
    where they were looked for."""


def _package_folder():
    return os.path.dirname(os.path.abspath(__file__))


def _candidate_folders():
    """Where the host library may be, in the order it is looked for, each with
    why it is a candidate."""
    folders = []
    module = os.environ.get("RIFFMETA_MODULE")
    if module:
        folders.append((os.path.dirname(os.path.abspath(module)), "beside RIFFMETA_MODULE"))
    # Copied into the package when it was installed from a built checkout.
    folders.append((os.path.join(_package_folder(), "_lib"), "beside the package"))
    # The prefix of an installed riffmeta tool, then this Python's prefix and
    # the system's.
    multiarch = sysconfig.get_config_var("MULTIARCH") or ""
    prefixes = []
    tool = shutil.which("riffmeta")
    if tool:
        prefixes.append((os.path.dirname(os.path.dirname(os.path.realpath(tool))), "the riffmeta tool's prefix"))
    prefixes += [(sys.prefix, "the Python prefix"), ("/usr/local", "/usr/local"), ("/usr", "/usr")]
    for prefix, why in prefixes:
        for lib in ("lib", os.path.join("lib", multiarch) if multiarch else None):
            if lib:
                folders.append((os.path.join(prefix, lib), why))
    seen = set()
    unique = []
    for folder, why in folders:
        if folder not in seen:
            seen.add(folder)
            unique.append((folder, why))
    return unique


def _find_host_library():
    looked = []
    for folder, why in _candidate_folders():
        for name in _HOST_LIBRARY_NAMES:
            path = os.path.join(folder, name)
            if os.path.isfile(path):
                return path
        looked.append(f"{folder} ({why})")
    raise LoadError(
        "cannot find the riffmeta host library (" + " or ".join(_HOST_LIBRARY_NAMES) + ") in: "
        + "; ".join(looked)
        + ". Install riffmeta, install this package from a built checkout, or set RIFFMETA_MODULE"
        " to the libriffmeta.so that has the host library beside it."
    )


class Library:
    """The loaded host library with its functions typed."""

    def __init__(self, path):
        self.path = path
        try:
            lib = ctypes.CDLL(path)
        except OSError as error:
            raise LoadError(f"cannot load the riffmeta host library {path}: {error}") from None
        version = lib.riffmeta_host_api_version()
        if version != API_VERSION:
            raise LoadError(f"{path} has C interface version {version}, this package needs {API_VERSION}")
        out = ctypes.POINTER(ctypes.c_void_p)
        lib.riffmeta_reader_open.restype = ctypes.c_void_p
        lib.riffmeta_reader_open.argtypes = [ctypes.c_char_p, ctypes.POINTER(Options), out]
        lib.riffmeta_reader_close.restype = None
        lib.riffmeta_reader_close.argtypes = [ctypes.c_void_p]
        lib.riffmeta_read_path.restype = ctypes.c_int
        lib.riffmeta_read_path.argtypes = [ctypes.c_void_p, ctypes.c_char_p, out]
        lib.riffmeta_read_url.restype = ctypes.c_int
        lib.riffmeta_read_url.argtypes = [ctypes.c_void_p, ctypes.c_char_p, out]
        lib.riffmeta_read_io.restype = ctypes.c_int
        lib.riffmeta_read_io.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.POINTER(IoCallbacks), out]
        lib.riffmeta_read_paths.restype = ctypes.c_int
        lib.riffmeta_read_paths.argtypes = [
            ctypes.c_void_p, ctypes.POINTER(ctypes.c_char_p), ctypes.c_size_t, out, ctypes.POINTER(ctypes.c_int)]
        lib.riffmeta_walk_open.restype = ctypes.c_void_p
        lib.riffmeta_walk_open.argtypes = [ctypes.c_char_p, ctypes.c_int]
        lib.riffmeta_walk_open_options.restype = ctypes.c_void_p
        lib.riffmeta_walk_open_options.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.POINTER(Options)]
        lib.riffmeta_walk_next.restype = ctypes.c_int
        lib.riffmeta_walk_next.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_char_p), out]
        lib.riffmeta_walk_close.restype = None
        lib.riffmeta_walk_close.argtypes = [ctypes.c_void_p]
        lib.riffmeta_free.restype = None
        lib.riffmeta_free.argtypes = [ctypes.c_void_p]
        lib.riffmeta_error_kind_name.restype = ctypes.c_char_p
        lib.riffmeta_error_kind_name.argtypes = [ctypes.c_int]
        lib.riffmeta_url_prefix.restype = ctypes.c_char_p
        lib.riffmeta_url_prefix.argtypes = [ctypes.c_size_t]
        lib.riffmeta_property_count.restype = ctypes.c_size_t
        lib.riffmeta_property_count.argtypes = []
        lib.riffmeta_property_at.restype = ctypes.POINTER(PropertyInfo)
        lib.riffmeta_property_at.argtypes = [ctypes.c_size_t]
        self.lib = lib
        # What a URL begins with, from the library's table of location kinds:
        # the locations read_url takes, each read on its own.
        prefixes = []
        while (prefix := lib.riffmeta_url_prefix(len(prefixes))) is not None:
            prefixes.append(prefix)
        self.url_prefixes = tuple(prefixes)
        # The properties the library names, in number order: (number, name,
        # int, float or str, whether it describes a stream, source, field
        # name: the name, or "name@source" for a name an earlier row has).
        self.properties = tuple(
            (row.number, row.name.decode(), int if row.integer else float if row.decimal else str, bool(row.stream),
             row.source.decode(), row.field.decode())
            for row in (lib.riffmeta_property_at(i).contents for i in range(lib.riffmeta_property_count()))
        )
        # The stable names of riffmeta_error_kind, by number, as the library
        # spells them.
        self.kind_names = {0: None}
        for kind in range(1, 64):
            name = lib.riffmeta_error_kind_name(kind)
            if name:
                self.kind_names[kind] = name.decode()
        # The kind of every file that is not WAVE or AVI by its first bytes.
        self.not_riff = next(kind for kind, name in self.kind_names.items() if name == "not_riff")

    def take_string(self, pointer):
        """The bytes of a string the library returned, which it then frees."""
        if not pointer.value:
            return None
        try:
            return ctypes.string_at(pointer.value)
        finally:
            self.lib.riffmeta_free(pointer.value)


_library = None
_library_lock = threading.Lock()


def library():
    """The host library, loaded the first time it is needed."""
    global _library
    with _library_lock:
        if _library is None:
            _library = Library(_find_host_library())
        return _library


def _options():
    """The riffmeta_options of what configure() set."""
    ca_file = _settings.get("ca_file")
    endpoint = _settings.get("s3_endpoint")
    region = _settings.get("s3_region")
    return Options(
        ctypes.sizeof(Options),
        _settings.get("buffer_kb") or 0,
        _settings.get("request_timeout_ms") or 0,
        os.fsencode(ca_file) if ca_file is not None else None,
        1 if _settings.get("insecure") else 0,
        _settings.get("max_time_ms") or 0,
        1 if _settings.get("same_host") else 0,
        1 if _settings.get("base_properties") else 0,
        endpoint.encode() if endpoint else None,
        region.encode() if region else None,
        {None: 0, True: 1, False: 2}[_settings.get("s3_path_style")],
        1 if _settings.get("s3_unsigned") else 0,
        _settings.get("s3_page_keys") or 0,
        _settings.get("forward_budget_mib") or 0,
    )


class Reader:
    """One riffmeta_reader: the module loaded and checked, and one document
    block reused from file to file. Used by one thread at a time."""

    def __init__(self):
        self._library = library()
        self.generation = _generation
        lib = self._library.lib
        module = os.environ.get("RIFFMETA_MODULE")
        options = _options()
        message = ctypes.c_void_p()
        handle = lib.riffmeta_reader_open(os.fsencode(module) if module else None, ctypes.byref(options),
                                          ctypes.byref(message))
        text = self._library.take_string(message)
        if not handle:
            reason = text.decode("utf-8", "replace") if text else "out of memory"
            where = "RIFFMETA_MODULE" if module else f"beside {self._library.path}"
            raise LoadError(f"cannot open a riffmeta reader (module {where}): {reason}")
        self._handle = handle
        self._close = lib.riffmeta_reader_close

    def __del__(self):
        handle = getattr(self, "_handle", None)
        if handle:
            self._handle = None
            self._close(handle)

    def _take(self, kind, out):
        data = self._library.take_string(out)
        if data is None:
            raise MemoryError(f"riffmeta: no result ({self._library.kind_names.get(kind, kind)})")
        return kind, data

    def kind_name(self, kind):
        """The stable name of a riffmeta_error_kind number."""
        return self._library.kind_names.get(kind)

    def read_path(self, path):
        """(kind, JSON bytes) of one file; `path` is bytes."""
        out = ctypes.c_void_p()
        kind = self._library.lib.riffmeta_read_path(self._handle, path, ctypes.byref(out))
        return self._take(kind, out)

    def read_url(self, url):
        """(kind, JSON bytes) of one URL given as bytes."""
        out = ctypes.c_void_p()
        kind = self._library.lib.riffmeta_read_url(self._handle, url, ctypes.byref(out))
        return self._take(kind, out)

    def read_paths(self, paths):
        """JSONL bytes of several files (a list of bytes), one line each."""
        array = (ctypes.c_char_p * len(paths))(*paths)
        out = ctypes.c_void_p()
        kind = self._library.lib.riffmeta_read_paths(self._handle, array, len(paths), ctypes.byref(out), None)
        return self._take(kind, out)[1]

    def read_paths_kinds(self, paths):
        """(JSONL bytes, the C kind number of each) of several files."""
        array = (ctypes.c_char_p * len(paths))(*paths)
        kinds = (ctypes.c_int * len(paths))()
        out = ctypes.c_void_p()
        kind = self._library.lib.riffmeta_read_paths(self._handle, array, len(paths), ctypes.byref(out), kinds)
        return self._take(kind, out)[1], list(kinds)

    def read_io(self, name, stream):
        """(kind, JSON bytes, exception) of a binary file object; the exception
        is the first one its methods raised, or None. What a method returns is
        checked before the library sees it: a count that is not an integer or
        does not fit the buffer, a length that is not one, or a seek that
        reports another position than the one asked for fails the read (a
        TypeError or ValueError), as the library would otherwise take a wrong
        number for the data."""
        failures = []
        readinto = getattr(stream, "readinto", None)
        tell = getattr(stream, "tell", None)

        def read(_user, buffer, count):
            try:
                if readinto is not None:
                    view = (ctypes.c_char * count).from_address(buffer)
                    got = readinto(view)
                    if got is None:  # a non-blocking stream with nothing ready
                        raise BlockingIOError("the stream has no bytes ready")
                    if type(got) is not int:
                        got = _integer(got, "readinto()")
                    if not 0 <= got <= count:
                        raise ValueError(f"readinto() of a {count}-byte buffer returned {got}")
                    return got
                data = stream.read(count)
                if not isinstance(data, (bytes, bytearray, memoryview)):
                    raise TypeError(f"read() returned {type(data).__name__}, not bytes")
                if len(data) > count:
                    raise ValueError(f"read({count}) returned {len(data)} bytes")
                ctypes.memmove(buffer, bytes(data), len(data))
                return len(data)
            except BaseException as error:  # noqa: B902 - nothing may unwind through C
                failures.append(error)
                return -1

        def seek(_user, offset):
            try:
                reached = stream.seek(offset)
                if reached is None and tell is not None:  # some file objects' seek returns nothing
                    try:
                        reached = tell()
                    except Exception:  # one that cannot tell is taken at its word, as before
                        reached = None
                if reached is not None and (type(reached) is not int or reached != offset):
                    if _integer(reached, f"seek({offset})") != offset:
                        raise ValueError(f"seek({offset}) moved to {reached}")
                return 0
            except BaseException as error:  # noqa: B902
                failures.append(error)
                return -1

        def size(_user):
            try:
                length = stream.seek(0, os.SEEK_END)
                if length is None:
                    length = stream.tell()
                if type(length) is not int:
                    length = _integer(length, "seek(0, SEEK_END)")
                if not 0 <= length <= _INT64_MAX:
                    raise ValueError(f"seek(0, SEEK_END) returned {length}, not a length")
                return length
            except BaseException as error:  # noqa: B902
                failures.append(error)
                return -1

        callbacks = IoCallbacks(None, _READ_FN(read), _SEEK_FN(seek), _SIZE_FN(size))
        out = ctypes.c_void_p()
        kind = self._library.lib.riffmeta_read_io(self._handle, name, ctypes.byref(callbacks), ctypes.byref(out))
        kind, data = self._take(kind, out)
        return kind, data, failures[0] if failures else None


_INT64_MAX = (1 << 63) - 1


def _integer(value, what):
    """`value`, an integer that a file object's method returned, as an int; a
    TypeError for anything else (a str would reach C as its address, a bool
    as 0 or 1). Callers skip it for a plain int, the common case."""
    if isinstance(value, bool) or not hasattr(type(value), "__index__"):
        raise TypeError(f"{what} returned {type(value).__name__}, not an int")
    return operator.index(value)


_local = threading.local()


def thread_reader():
    """This thread's reader, opened the first time the thread needs one (and
    again after configure()), closed when the thread ends."""
    reader = getattr(_local, "reader", None)
    if reader is None or reader.generation != _generation:
        reader = Reader()
        _local.reader = reader
    return reader


def walk(folder, follow_symlinks):
    """(path bytes, failure JSON bytes or None) of each file under `folder`
    (bytes), as the library's walk gives them."""
    lib = library()
    # With configure()'s settings: a bucket prefix is listed as its objects are read.
    options = _options()
    handle = lib.lib.riffmeta_walk_open_options(folder, 1 if follow_symlinks else 0, ctypes.byref(options))
    if not handle:
        raise MemoryError("riffmeta_walk_open_options")
    try:
        path = ctypes.c_char_p()
        failure = ctypes.c_void_p()
        while True:
            got = lib.lib.riffmeta_walk_next(handle, ctypes.byref(path), ctypes.byref(failure))
            if got == 0:
                return
            if got < 0:
                raise MemoryError("riffmeta_walk_next")
            yield path.value, (lib.take_string(failure) if failure.value else None)
    finally:
        lib.lib.riffmeta_walk_close(handle)
