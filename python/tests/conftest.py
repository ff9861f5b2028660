"""What the package's tests share: the built tree, the tool, and the corpus
they compare the package with the tool on.

The build folder is RIFFMETA_BUILD_DIR, else build/release of the checkout.
The package under test is the one in python/ of the checkout, finding its
native libraries through RIFFMETA_MODULE (set here to the build's module
when the environment does not set it).
"""

import contextlib
import http.server
import json
import os
import subprocess
import sys
import threading

import pytest

PYTHON_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ROOT = os.path.dirname(PYTHON_DIR)
# Absolute: some tests run the package from another folder.
BUILD = os.path.abspath(os.environ.get("RIFFMETA_BUILD_DIR") or os.path.join(ROOT, "build", "release"))
TOOL = os.path.join(BUILD, "bin", "riffmeta")
MODULE = os.path.join(BUILD, "lib", "libriffmeta.so")
CORPUS_GEN = os.path.join(BUILD, "bin", "bench_corpus_gen")
SAMPLES = os.path.join(ROOT, "samples")

if PYTHON_DIR not in sys.path:
    sys.path.insert(0, PYTHON_DIR)
os.environ.setdefault("RIFFMETA_MODULE", MODULE)


@contextlib.contextmanager
def http_server(folder):
    """The base URL of `folder` served by Python's HTTP server (which
    ignores Range requests) on 127.0.0.1, until the block ends."""

    class Quiet(http.server.SimpleHTTPRequestHandler):
        def __init__(self, *args, **kwargs):
            super().__init__(*args, directory=str(folder), **kwargs)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Quiet)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    try:
        yield f"http://127.0.0.1:{server.server_address[1]}/"
    finally:
        server.shutdown()
        server.server_close()
        thread.join(10)


def tool_jsonl(paths, *args):
    """The tool's --jsonl objects for `paths`, parsed, in order."""
    listing = b"".join(os.fsencode(p) + b"\n" for p in paths)
    run = subprocess.run(
        [TOOL, "--jsonl", *args, "--files-from", "-"], input=listing, capture_output=True, check=False
    )
    assert run.returncode in (0, 1), run.stderr.decode()
    return [json.loads(line) for line in run.stdout.splitlines()]


def generate(folder, count, seed=1):
    """bench_corpus_gen's corpus of `count` files; the list of their paths."""
    subprocess.run([CORPUS_GEN, "--seed", str(seed), "--count", str(count), "--out", folder], check=True,
                   capture_output=True)
    with open(os.path.join(folder, "all.txt")) as listing:
        return [line.rstrip("\n") for line in listing if line.strip()]


EXTRA = os.environ.get("RIFFMETA_EXTRA_CORPUS", os.path.join(ROOT, "..", "shared", "corpus", "real"))
REAL = os.path.join(BUILD, "real-corpus")


def pytest_report_header(config):
    lines = [f"riffmeta build: {BUILD}"]
    lines.append(f"real corpus: {REAL}" if os.path.isdir(REAL) else f"real corpus not built ({REAL}): its files skipped")
    if EXTRA and os.path.isdir(EXTRA):
        lines.append(f"extra corpus: {EXTRA}")
    else:
        lines.append(f"extra corpus not present (RIFFMETA_EXTRA_CORPUS={EXTRA!r}): its files skipped")
    return lines


def _files(folder):
    found = []
    for base, _, names in os.walk(folder):
        found += [os.path.join(base, n) for n in names]
    return sorted(found)


@pytest.fixture(scope="session")
def odd_files(tmp_path_factory):
    """Files the tool fails on or flags, one per kind."""
    folder = tmp_path_factory.mktemp("odd")
    (folder / "empty.wav").write_bytes(b"")
    # RF64 of another form than WAVE: refused even where RF64 WAVE is read.
    (folder / "rf64.wav").write_bytes(b"RF64\x04\x00\x00\x00AVI ")
    (folder / "text.avi").write_bytes(b"not a riff file at all")
    tone = open(os.path.join(SAMPLES, "tone.wav"), "rb").read()
    (folder / "cut.wav").write_bytes(tone[:100])
    (folder / "folder").mkdir()
    return {
        "empty": str(folder / "empty.wav"),
        "rf64": str(folder / "rf64.wav"),
        "text": str(folder / "text.avi"),
        "cut": str(folder / "cut.wav"),
        "folder": str(folder / "folder"),
        "missing": str(folder / "missing.wav"),
    }


@pytest.fixture(scope="session")
def corpus(tmp_path_factory, odd_files):
    """Every file the equality tests read: the samples, the build's real
    corpus (ffmpeg and sox), 300 generated files, the odd files, and the
    extra corpus when RIFFMETA_EXTRA_CORPUS names one (or the default)."""
    paths = _files(SAMPLES)
    if os.path.isdir(REAL):
        paths += _files(REAL)
    paths += generate(str(tmp_path_factory.mktemp("generated")), 300)
    paths += [p for k, p in sorted(odd_files.items()) if k != "folder"]
    if EXTRA and os.path.isdir(EXTRA):
        paths += _files(EXTRA)
    return paths


@pytest.fixture(scope="session")
def corpus_jsonl(corpus):
    """The tool's objects for the corpus, in its order."""
    objects = tool_jsonl(corpus, "-j", "1")
    assert len(objects) == len(corpus)
    return objects
