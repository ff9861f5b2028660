"""URLs: files served by a real nginx on 127.0.0.1 read as the tool reads
them, on one thread and on several."""

import csv
import io
import os
import socket
import struct
import subprocess
import sys
import time

import pytest

import riffmeta
from conftest import ROOT, SAMPLES, TOOL, generate, http_server, tool_jsonl

NGINX = "/usr/sbin/nginx"


def _free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def _accepting(port):
    try:
        socket.create_connection(("127.0.0.1", port), timeout=0.2).close()
        return True
    except OSError:
        return False


@pytest.fixture(scope="module")
def served(tmp_path_factory):
    """(base URL, names, HTTPS base URL, its certificate) of a docroot with
    the samples and 100 generated files, served by nginx in the foreground
    over HTTP and HTTPS, stopped at the end."""
    if not os.path.exists(NGINX):
        pytest.fail(f"{NGINX} is missing: scripts/checks/55-python.sh installs nginx-light")
    work = tmp_path_factory.mktemp("nginx")
    docroot = work / "docroot"
    docroot.mkdir()
    names = []
    for name in sorted(os.listdir(SAMPLES)):
        os.symlink(os.path.join(SAMPLES, name), docroot / name)
        names.append(name)
    for path in generate(str(work / "generated"), 100, seed=11):
        os.symlink(path, docroot / os.path.basename(path))
        names.append(os.path.basename(path))
    (work / "temp").mkdir()
    certificate, key = work / "cert.pem", work / "key.pem"
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                    "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", str(key), "-out",
                    str(certificate)], check=True, capture_output=True, timeout=60)
    for attempt in range(5):  # a port found free may be taken before nginx binds it
        port, tls_port = _free_port(), _free_port()
        config = work / "nginx.conf"
        config.write_text(
            "daemon off;\nmaster_process off;\nworker_processes 1;\n"
            f"pid {work}/nginx.pid;\nerror_log {work}/error.log warn;\n"
            "events { worker_connections 256; }\n"
            "http {\n"
            f"  access_log off;\n  default_type application/octet-stream;\n"
            f"  client_body_temp_path {work}/temp/body;\n  proxy_temp_path {work}/temp/proxy;\n"
            f"  fastcgi_temp_path {work}/temp/fastcgi;\n  uwsgi_temp_path {work}/temp/uwsgi;\n"
            f"  scgi_temp_path {work}/temp/scgi;\n"
            f"  server {{ listen 127.0.0.1:{port}; root {docroot}; }}\n"
            f"  server {{ listen 127.0.0.1:{tls_port} ssl; root {docroot};\n"
            f"    ssl_certificate {certificate}; ssl_certificate_key {key}; }}\n"
            "}\n"
        )
        server = subprocess.Popen([NGINX, "-p", str(work), "-c", str(config), "-e", str(work / "error.log")],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 5
        while not (_accepting(port) and _accepting(tls_port)) and server.poll() is None \
                and time.monotonic() < deadline:
            time.sleep(0.02)
        if server.poll() is None and _accepting(port) and _accepting(tls_port):
            break
        server.kill()
        server.wait()
    else:
        pytest.fail("nginx did not start: " + (work / "error.log").read_text())
    try:
        yield f"http://127.0.0.1:{port}/", names, f"https://127.0.0.1:{tls_port}/", str(certificate)
    finally:
        server.terminate()
        try:
            server.wait(timeout=5)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait()


@pytest.fixture(autouse=True)
def no_proxy(monkeypatch):
    for name in ("http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"):
        monkeypatch.delenv(name, raising=False)


def test_urls_give_the_tools_objects(served):
    base, names, _, _ = served
    urls = [base + name for name in names] + [base + "missing.wav"]
    expected = tool_jsonl(urls, "-j", "1")
    assert [r["ok"] for r in expected].count(False) == 1
    for url, want in zip(urls[:-1], expected):
        assert riffmeta.read(url) == want, url
    with pytest.raises(riffmeta.NotFoundError) as raised:
        riffmeta.read(urls[-1])
    assert raised.value.result == expected[-1]
    assert list(riffmeta.read_many(urls, workers=6)) == expected


def test_https_is_checked_against_the_configured_certificates(served):
    _, _, tls, certificate = served
    url = tls + "tone.wav"
    expected = dict(riffmeta.read(os.path.join(SAMPLES, "tone.wav")), path=url)
    try:
        with pytest.raises(riffmeta.TlsError):
            riffmeta.read(url)
        riffmeta.configure(ca_file=certificate)
        assert riffmeta.read(url) == expected
        assert list(riffmeta.read_many([url] * 8, workers=4)) == [expected] * 8
        riffmeta.configure(insecure=True)
        assert riffmeta.read(url) == expected
        riffmeta.configure()
        with pytest.raises(riffmeta.TlsError):
            riffmeta.read(url)
    finally:
        riffmeta.configure()
    with pytest.raises(ValueError):
        riffmeta.configure(buffer_kb=0)
    with pytest.raises(FileNotFoundError):
        riffmeta.configure(ca_file=os.path.join(SAMPLES, "no-such.pem"))


MISBEHAVING = os.path.join(ROOT, "tests", "http", "misbehaving_server.py")


@pytest.fixture(scope="module")
def misbehaving():
    """The base URL of tests/http/misbehaving_server.py on 127.0.0.1,
    bounded to two minutes, stopped at the end."""
    server = subprocess.Popen([sys.executable, MISBEHAVING, "--lifetime", "120"], stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL)
    try:
        port = int(server.stdout.readline())
        yield f"http://127.0.0.1:{port}"
    finally:
        server.kill()
        server.wait()


def _with_user(url, user):
    return url.replace("://", f"://{user}@", 1)


def test_remote_faults_get_their_kinds(misbehaving):
    """The password is sent but never shown; answers that are no HTTP are
    protocol errors; redirects elsewhere refused when asked; each file's
    time bounded."""
    url = _with_user(misbehaving + "/need-auth", "user:secret")
    result = riffmeta.read(url)
    assert result["path"] == _with_user(misbehaving + "/need-auth", "user:***")
    with pytest.raises(riffmeta.NotFoundError) as raised:
        riffmeta.read(_with_user(misbehaving + "/redirect-credentials", "user:secret"))
    shown = str(raised.value) + repr(raised.value.result)
    assert "secret" not in shown and "hunter2" not in shown, shown
    assert "other:***@" in raised.value.result["error"]
    assert [r["path"] for r in riffmeta.read_many([url] * 3, workers=2)] == [result["path"]] * 3

    with pytest.raises(riffmeta.UrlError) as raised:  # refused before the library sees it
        riffmeta.read(_with_user(misbehaving + "/ok\0.wav", "user:secret"))
    assert raised.value.result["path"] == _with_user(misbehaving + "/ok\0.wav", "user:***")

    with pytest.raises(riffmeta.ProtocolError):
        riffmeta.read(misbehaving + "/http09")
    try:
        riffmeta.configure(same_host=True, max_time=2)
        with pytest.raises(riffmeta.RedirectError, match="another host"):
            riffmeta.read(misbehaving + "/redirect-host")
        start = time.monotonic()
        with pytest.raises(riffmeta.RemoteTimeoutError, match="bound of 2.0 s"):
            riffmeta.read(misbehaving + "/drip/1500")
        assert time.monotonic() - start < 30  # stopped near its bound, not after the whole drip
    finally:
        riffmeta.configure()
    with pytest.raises(ValueError):
        riffmeta.configure(max_time=0)


def test_urls_are_what_the_librarys_location_table_calls_urls():
    # The package sorts its sources by the library's own prefixes: a URL in
    # any case goes to the URL entry; a scheme the table does not know is
    # refused with its name (never taken as a path); anything else is a path.
    from riffmeta import _native

    assert _native.library().url_prefixes == (b"http://", b"https://", b"s3://")
    with pytest.raises(riffmeta.UrlError) as unknown:
        riffmeta.read("ftp://user:secret@127.0.0.1:1/x.wav")
    assert unknown.value.result["error"] == "the scheme ftp:// is not supported (only http://, https:// or s3://)"
    assert unknown.value.result["path"] == "ftp://user:***@127.0.0.1:1/x.wav"
    [listed] = riffmeta.read_many(["gs://bucket/key.wav"])
    assert listed["error_kind"] == "url" and "gs://" in listed["error"], listed
    with pytest.raises(riffmeta.NotFoundError):
        riffmeta.read("no-such-dir/x.wav")
    for url in ("HtTp://127.0.0.1:1/x.wav", "https://127.0.0.1:1/x.wav"):
        with pytest.raises(riffmeta.Error) as remote:
            riffmeta.read(url)
        assert remote.value.kind not in ("url", "not_found"), remote.value.result
    [failed] = riffmeta.read_many(["Http://127.0.0.1:1/x.wav"])
    assert failed["path"] == "Http://127.0.0.1:1/x.wav" and failed["error_kind"] == "io", failed


@pytest.fixture()
def no_ranges(tmp_path):
    """(URL, path) of a WAVE file whose INFO lies past 3 MiB of samples,
    served by Python's HTTP server, which ignores Range requests, on
    127.0.0.1 for the length of the test."""
    samples = 3 << 20
    fmt = struct.pack("<HHIIHH", 1, 1, 8000, 16000, 2, 16)
    info = b"LIST" + struct.pack("<I", 4 + 8 + 6) + b"INFO" + b"INAM" + struct.pack("<I", 6) + b"Later\0"
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", samples)
    path = tmp_path / "late.wav"
    with open(path, "wb") as out:
        out.write(b"RIFF" + struct.pack("<I", len(body) + samples + len(info)) + body + bytes(samples) + info)

    with http_server(tmp_path) as base:
        yield base + "late.wav", str(path)


def test_the_forward_budget_bounds_a_server_without_ranges_and_the_result_says_so(no_ranges):
    url, path = no_ranges
    whole = riffmeta.read(url)
    assert whole == dict(riffmeta.read(path), path=url)  # within the default 64 MiB
    try:
        riffmeta.configure(forward_budget=1)
        result = riffmeta.read(url)
        assert result == tool_jsonl([url], "--forward-budget", "1")[0]
        assert list(riffmeta.read_many([url, path], workers=2)) == [result, riffmeta.read(path)]
    finally:
        riffmeta.configure()
    assert result["ok"] and result["incomplete"]["kind"] == "no_range_support", result
    assert [p["name"] for p in result["properties"] if p["number"] < 0x10000] == ["channels", "sample_rate"]
    assert "incomplete" not in whole
    frame = riffmeta.to_dataframe([result, whole])
    assert frame["incomplete"][0] == "no_range_support" and frame["incomplete"].isna().tolist() == [False, True]
    assert str(frame["incomplete"].dtype) == "string"
    assert riffmeta.to_records([result])[0]["incomplete"] == "no_range_support"
    run = subprocess.run([TOOL, "--csv", "--forward-budget", "1", url], capture_output=True, check=True)
    (row,) = csv.DictReader(io.StringIO(run.stdout.decode(), newline=""))
    assert (row["incomplete"], row["channels"], row["sample_rate"]) == ("no_range_support", "1", "8000")
    assert "title" not in row
    for wrong in (0, (1 << 20) + 1, 1.5, True):
        with pytest.raises(ValueError):
            riffmeta.configure(forward_budget=wrong)
