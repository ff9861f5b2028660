"""The package as a user installs it: pip into a fresh virtual environment
from the checkout, offline, then used from a folder outside the source tree
with nothing in the environment pointing at the build."""

import json
import os
import subprocess
import sys

import pytest

from conftest import BUILD, PYTHON_DIR, SAMPLES

SESSION = """
import json, os, sys
import riffmeta, riffmeta.dask
from pandas import NA as riffmeta_na
print(json.dumps({
    "package": os.path.dirname(riffmeta.__file__),
    "library": riffmeta.library_path(),
    "results": list(riffmeta.read_many(sys.argv[1:], workers=2)),
    "frame": [None if t is riffmeta_na else t for t in
              riffmeta.dask.read_metadata(sys.argv[1:], npartitions=2).compute(scheduler="sync").title.tolist()],
}))
"""


def test_pip_installs_a_package_that_works_on_its_own(tmp_path):
    venv = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)], check=True)
    python = str(venv / "bin" / "python")
    environment = {k: v for k, v in os.environ.items() if not k.startswith(("RIFFMETA_", "PYTHON"))}
    environment["RIFFMETA_LIBDIR"] = os.path.join(BUILD, "lib")
    install = subprocess.run(
        [python, "-m", "pip", "install", "--no-index", "--no-build-isolation", "--no-cache-dir", "--quiet",
         PYTHON_DIR],
        env=environment, capture_output=True, text=True, timeout=240,
    )
    assert install.returncode == 0, install.stdout + install.stderr
    samples = sorted(os.path.join(SAMPLES, n) for n in os.listdir(SAMPLES))
    del environment["RIFFMETA_LIBDIR"]
    outside = tmp_path / "elsewhere"
    outside.mkdir()
    run = subprocess.run([python, "-c", SESSION, *samples], env=environment, cwd=outside, capture_output=True,
                         text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    session = json.loads(run.stdout)
    site = str(venv / "lib")
    assert session["package"].startswith(site), session["package"]
    assert session["library"].startswith(os.path.join(session["package"], "_lib")), session["library"]
    tool = subprocess.run([os.path.join(BUILD, "bin", "riffmeta"), "--jsonl", *samples], capture_output=True,
                          check=True)
    assert session["results"] == [json.loads(line) for line in tool.stdout.splitlines()]
    assert session["frame"] == [
        next((p["value"] for p in r["properties"] if p["name"] == "title"), None) for r in session["results"]
    ]
