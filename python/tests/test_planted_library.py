"""The package as pip installs it, used from a folder that holds a library
under the name of each one it loads by name (the host library's C++
runtime, the module, libcurl for URLs): none of them is loaded. And the
runpaths of the libraries copied into the package name no folder relative
to the working one, even from a build tree that had such runpaths."""

import importlib.util
import json
import os
import re
import shutil
import subprocess
import sys

import pytest

from conftest import BUILD, PYTHON_DIR, ROOT, SAMPLES, http_server

PLANTED_SOURCE = os.path.join(ROOT, "tests", "support", "planted_library.c")
PLANTED_NAMES = ("libcurl.so.4", "liburing.so.2", "libriffmeta.so", "libriffmeta.so.0", "libriffmeta_host.so.0",
                 "libnuvex.so.0", "libstdc++.so.6")
MARKER = "planted-library-ran"

SESSION = """
import json, sys
import riffmeta
print(json.dumps({"library": riffmeta.library_path(), "results": list(riffmeta.read_many(sys.argv[1:]))}))
"""


def _compile(tmp_path, name, *flags):
    library = tmp_path / name
    subprocess.run(["cc", "-shared", "-fPIC", "-o", str(library), *flags, PLANTED_SOURCE], check=True,
                   capture_output=True, timeout=60)
    return library


def _runpaths(path):
    dynamic = subprocess.run(["readelf", "-d", str(path)], capture_output=True, text=True, check=True).stdout
    return re.findall(r"\((?:RUNPATH|RPATH)\).*\[(.*)\]", dynamic)


@pytest.fixture()
def served():
    """The base URL of the samples, served by Python's HTTP server on
    127.0.0.1 for the length of the test."""

    with http_server(SAMPLES) as base:
        yield base


def test_an_installed_package_loads_nothing_from_the_working_folder(tmp_path, served):
    environment = {k: v for k, v in os.environ.items() if not k.startswith(("RIFFMETA_", "PYTHON"))}
    environment["RIFFMETA_LIBDIR"] = os.path.join(BUILD, "lib")
    target = tmp_path / "site"
    install = subprocess.run(
        [sys.executable, "-m", "pip", "install", "--no-index", "--no-build-isolation", "--no-cache-dir", "--no-deps",
         "--quiet", "--target", str(target), PYTHON_DIR],
        env=environment, capture_output=True, text=True, timeout=240,
    )
    assert install.returncode == 0, install.stdout + install.stderr
    del environment["RIFFMETA_LIBDIR"]
    copied = sorted((target / "riffmeta" / "_lib").iterdir())
    assert copied
    for library in copied:
        for runpath in _runpaths(library):
            assert all(e.startswith("$ORIGIN") for e in runpath.split(":")), f"{library.name}: {runpath!r}"

    hostile = tmp_path / "hostile"
    hostile.mkdir()
    planted = _compile(tmp_path, "planted.so")
    for name in PLANTED_NAMES:
        shutil.copyfile(planted, hostile / name)
    # The planted copies do run when they are loaded.
    subprocess.run([sys.executable, "-c", f"import ctypes; ctypes.CDLL({str(hostile / 'libcurl.so.4')!r})"],
                   check=True, timeout=60)
    assert (hostile / MARKER).read_text() == f"{hostile / 'libcurl.so.4'}\n"
    (hostile / MARKER).unlink()

    environment["PYTHONPATH"] = str(target)
    sources = [os.path.join(SAMPLES, "tone.wav"), served + "tone.wav", served + "clip.avi"]
    run = subprocess.run([sys.executable, "-c", SESSION, *sources], env=environment, cwd=hostile,
                         capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    assert not (hostile / MARKER).exists(), (hostile / MARKER).read_text()
    session = json.loads(run.stdout)
    assert session["library"].startswith(str(target / "riffmeta" / "_lib")), session["library"]
    assert [r["ok"] for r in session["results"]] == [True, True, True], session["results"]
    assert session["results"][1]["properties"] == session["results"][0]["properties"]


def test_copied_libraries_lose_the_runpath_entries_of_the_working_folder(tmp_path):
    spec = importlib.util.spec_from_file_location("riffmeta_setup", os.path.join(PYTHON_DIR, "setup.py"))
    setup = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(setup)
    cases = [
        ("$ORIGIN/../lib::::::::", "$ORIGIN/../lib"),  # a padded build-tree runpath
        ("$ORIGIN:", "$ORIGIN"),
        ("lib:$ORIGIN::/opt/riffmeta/lib", "$ORIGIN:/opt/riffmeta/lib"),  # relative to the working folder
        ("$ORIGIN", "$ORIGIN"),
    ]
    for index, (runpath, kept) in enumerate(cases):
        library = _compile(tmp_path, f"lib{index}.so", f"-Wl,-rpath,{runpath}")
        assert _runpaths(library) == [runpath]
        changed = setup.clean_runpath(str(library))
        assert changed == ([] if kept == runpath else [(runpath, kept)])
        assert _runpaths(library) == [kept]
        # Still a library the loader takes.
        subprocess.run([sys.executable, "-c", f"import ctypes; ctypes.CDLL({str(library)!r})"], check=True,
                       timeout=60)
    library = _compile(tmp_path, "empty.so", "-Wl,-rpath,::")
    with pytest.raises(SystemExit):
        setup.clean_runpath(str(library))


FOUND_BESIDE = """
import ctypes, os, sys
host = ctypes.CDLL("./libriffmeta_host.so.0")  # by a name relative to the working folder of that moment
os.chdir(sys.argv[1])
host.riffmeta_reader_open.restype = ctypes.c_void_p
host.riffmeta_reader_open.argtypes = [ctypes.c_char_p, ctypes.c_void_p, ctypes.c_void_p]
host.riffmeta_reader_close.argtypes = [ctypes.c_void_p]
reader = host.riffmeta_reader_open(None, None, None)
print("opened" if reader else "refused")
host.riffmeta_reader_close(reader)
"""


def test_the_module_beside_the_host_library_is_found_after_the_working_folder_changes(tmp_path):
    hostile = tmp_path / "hostile"
    hostile.mkdir()
    planted = _compile(tmp_path, "planted.so")
    for name in PLANTED_NAMES:
        shutil.copyfile(planted, hostile / name)
    run = subprocess.run([sys.executable, "-c", FOUND_BESIDE, str(hostile)], cwd=os.path.join(BUILD, "lib"),
                         capture_output=True, text=True, timeout=60)
    assert run.returncode == 0, run.stderr
    assert not (hostile / MARKER).exists(), (hostile / MARKER).read_text()
    assert run.stdout == "opened\n"
