"""Exceptions: one class per error kind of the C interface, by the name
riffmeta_error_kind_name gives it (the library's table: a test holds each
class to it)."""


class Error(Exception):
    """A document could not be read.

    ``kind`` is the stable error kind (``"not_found"``, ``"io"``, ...),
    ``path`` the document's path, URL or name, and ``result`` the whole
    result dict (``ok`` false), with the properties found before the failure.
    """

    kind = None

    def __init__(self, message, result=None):
        super().__init__(message)
        self.result = result
        self.path = result.get("path") if result else None


class NotFoundError(Error, FileNotFoundError):
    """``"not_found"``: no such file (or HTTP 404 or 410)."""

    kind = "not_found"


class PermissionDeniedError(Error, PermissionError):
    """``"permission"``: access was refused."""

    kind = "permission"


class NotRiffError(Error, ValueError):
    """``"not_riff"``: not a RIFF WAVE or AVI file; the result's
    ``"error_kind"`` says which: ``"empty"``, ``"short"``, ``"rf64"``,
    ``"rifx"``, ``"other_riff"`` or ``"not_riff"``."""

    kind = "not_riff"


class ReadError(Error, OSError):
    """``"io"``: a read failed or the length could not be learnt. For a file
    object, the exception its method raised is the ``__cause__``."""

    kind = "io"


class DirectoryError(Error, IsADirectoryError):
    """``"directory"``: the path names a directory."""

    kind = "directory"


class ModuleError(Error):
    """``"module"``: the filter module failed on the document, or it or the
    host library could not be loaded (then ``result`` is None)."""

    kind = "module"


class OutOfMemoryError(Error, MemoryError):
    """``"memory"``: the host library ran out of memory on the document
    (``result`` says so, with its path), or with none left for a result."""

    kind = "memory"


class UrlError(Error, ValueError):
    """``"url"``: not an http://, https:// or s3:// location that can be read."""

    kind = "url"


class RemoteTimeoutError(Error, TimeoutError):
    """``"timeout"``: no connection in time, a stalled transfer, or a
    request or file that took too long."""

    kind = "timeout"


class TlsError(Error, ConnectionError):
    """``"tls"``: the server's certificate or the TLS handshake was refused."""

    kind = "tls"


class RedirectError(Error):
    """``"redirect"``: too many redirects, or one refused: to another
    protocol, from https to http, to a link-local address, or to another
    host under ``configure(same_host=True)``."""

    kind = "redirect"


class NoRangeSupportError(Error):
    """``"no_range_support"``: the server ignores range requests and the file
    is larger than its first answer."""

    kind = "no_range_support"


class ChangedError(Error):
    """``"changed"``: the remote file's length, ETag or Last-Modified changed
    while it was read."""

    kind = "changed"


class ProtocolError(Error):
    """``"protocol"``: the server's answer is not valid HTTP (HTTP/0.9,
    another protocol, garbage), or its headers are too long."""

    kind = "protocol"


class NoCredentialsError(Error):
    """``"no_credentials"``: an s3:// object, and no AWS credentials were
    found (the environment, AWS_PROFILE's keys in ~/.aws/credentials or
    ~/.aws/config); a public bucket is read with ``configure(s3_unsigned=True)``."""

    kind = "no_credentials"


class SignatureRefusedError(Error):
    """``"signature_refused"``: the object store refused the key id, the
    secret (the request's signature), the session token, or the clock."""

    kind = "signature_refused"


class CredentialsExpiredError(Error):
    """``"credentials_expired"``: the session token has expired."""

    kind = "credentials_expired"


class AccessDeniedError(Error):
    """``"access_denied"``: the credentials are valid but not allowed to
    read the object or list the bucket (or the bucket is not public)."""

    kind = "access_denied"


class NoBucketError(Error):
    """``"no_bucket"``: the bucket does not exist."""

    kind = "no_bucket"


class WrongRegionError(Error):
    """``"wrong_region"``: the bucket is in another region than the one
    the requests were signed for (AWS_REGION)."""

    kind = "wrong_region"


_BY_KIND = {
    cls.kind: cls
    for cls in (
        NotFoundError,
        PermissionDeniedError,
        NotRiffError,
        ReadError,
        DirectoryError,
        ModuleError,
        OutOfMemoryError,
        UrlError,
        RemoteTimeoutError,
        TlsError,
        RedirectError,
        NoRangeSupportError,
        ChangedError,
        ProtocolError,
        NoCredentialsError,
        SignatureRefusedError,
        CredentialsExpiredError,
        AccessDeniedError,
        NoBucketError,
        WrongRegionError,
    )
}


# Shown as riffmeta.NotFoundError and so on, where users catch them.
for _cls in [Error, *_BY_KIND.values()]:
    _cls.__module__ = "riffmeta"


def error_for(result, kind=None):
    """The exception for a failed result dict, of the class of `kind` (the
    name of the C interface's number: "not_riff" for each of the forms the
    JSON's "error_kind" tells apart), else of its "error_kind"."""
    cls = _BY_KIND.get(kind) or _BY_KIND.get(result.get("error_kind"), Error)
    error = cls(f"{result.get('path')}: {result.get('error')}", result)
    if cls is Error:
        error.kind = result.get("error_kind") or kind
    return error
