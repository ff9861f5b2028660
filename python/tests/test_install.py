"""The package as a user installs it: pip into a fresh virtual environment,
offline, then used from a folder outside the source tree with nothing in the
environment pointing at the build. From the checkout's build (RIFFMETA_LIBDIR),
and as the README says, from a fresh clone: after scripts/run.sh, or with
nothing built (pip has the libraries built), leaving nothing in the clone but
build/; when the libraries cannot be built, pip fails with the command to run."""

import ctypes.util
import json
import os
import re
import shutil
import subprocess
import sys

import pytest

from conftest import BUILD, PYTHON_DIR, ROOT, SAMPLES, tool_jsonl

# The cores the builds these tests start may use, as in the other checks
# (scripts/run.sh asks nproc, so it runs on that many).
JOBS = int(os.environ.get("JOBS") or len(os.sched_getaffinity(0)))
README = open(os.path.join(ROOT, "README.md"), encoding="utf-8").read()
FIX = ("bash scripts/setup.sh && cmake --preset release"
       " && cmake --build --preset release --target riffmeta_host_api riffmeta")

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


READ = """
import json, sys
import riffmeta
print(json.dumps({"library": riffmeta.library_path(), "results": [riffmeta.read(p) for p in sys.argv[1:]]}))
"""


def _environment():
    """The caller's environment less what points at a build, a Python or
    pip's settings; builds kept to JOBS at a time."""
    environment = {k: v for k, v in os.environ.items() if not k.startswith(("RIFFMETA_", "PYTHON", "PIP_"))}
    environment["CMAKE_BUILD_PARALLEL_LEVEL"] = str(JOBS)
    return environment


def _on_few_cores(command):
    cores = sorted(os.sched_getaffinity(0))[:JOBS]
    return ["taskset", "-c", ",".join(map(str, cores)), *command]


def _clone(tmp_path):
    """A fresh clone of the checkout under test, at the state of its working
    tree (uncommitted changes to tracked files included)."""
    inside = subprocess.run(["git", "-C", ROOT, "rev-parse", "--show-toplevel"], capture_output=True, text=True)
    if inside.returncode != 0 or os.path.realpath(inside.stdout.strip()) != os.path.realpath(ROOT):
        pytest.skip(f"{ROOT} is not a git checkout")
    state = subprocess.run(["git", "-C", ROOT, "stash", "create"], capture_output=True, text=True, check=True)
    commit = state.stdout.strip() or "HEAD"
    commit = subprocess.run(["git", "-C", ROOT, "rev-parse", commit], capture_output=True, text=True,
                            check=True).stdout.strip()
    clone = tmp_path / "clone"
    subprocess.run(["git", "clone", "--quiet", "--no-checkout", ROOT, str(clone)], check=True, timeout=120)
    subprocess.run(["git", "-C", str(clone), "checkout", "--quiet", "--detach", commit], check=True, timeout=120)
    return clone


def _left_in(clone):
    """What git sees in the clone beyond its commit, ignored files included."""
    status = subprocess.run(["git", "-C", str(clone), "status", "--porcelain", "--ignored"], capture_output=True,
                            text=True, check=True)
    return status.stdout.splitlines()


def _venv(folder, system_site_packages):
    subprocess.run([sys.executable, "-m", "venv", *(["--system-site-packages"] if system_site_packages else []),
                    str(folder)], check=True, timeout=120)
    return str(folder / "bin" / "python")


def _readme_installs():
    """The README's ways to install the package, each its commands: a
    virtual environment in ~/riffmeta-env, then pip."""
    section = README.split("## From Python and Dask", 1)[1].split("\n## ", 1)[0]
    block = next(b for b in re.findall(r"```sh\n(.*?)```", section, flags=re.S) if "pip install" in b)
    ways = [[]]
    for line in block.splitlines():
        if not line.strip():
            ways.append([])
        elif not line.startswith("#"):
            ways[-1].append(line)
    return [way for way in ways if way]


# What the clone has before, and which of the README's ways is taken.
FROM_A_CLONE = [
    pytest.param(["bash", "scripts/run.sh"], 0, id="after-run.sh-system-packages"),
    pytest.param(None, 1, id="nothing-built-isolated"),
]


@pytest.mark.parametrize("before, way", FROM_A_CLONE)
def test_the_readmes_install_works_from_a_fresh_clone_and_leaves_it_clean(tmp_path, before, way):
    commands = _readme_installs()[way]
    clone = _clone(tmp_path)
    environment = _environment()
    environment["HOME"] = str(tmp_path / "home")
    if before:
        ran = subprocess.run(_on_few_cores(before), cwd=clone, env=environment, capture_output=True, text=True,
                             timeout=900)
        assert ran.returncode == 0, ran.stdout + ran.stderr
    for command in commands:
        install = subprocess.run(_on_few_cores(["bash", "-c", command]), cwd=clone, env=environment,
                                 capture_output=True, text=True, timeout=900)
        assert install.returncode == 0, command + "\n" + install.stdout + install.stderr
    venv = tmp_path / "home" / "riffmeta-env"
    python = str(venv / "bin" / "python")

    samples = sorted(os.path.join(clone, "samples", n) for n in os.listdir(clone / "samples"))
    outside = tmp_path / "elsewhere"
    outside.mkdir()
    run = subprocess.run([python, "-c", READ, *samples], env=environment, cwd=outside, capture_output=True,
                         text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    session = json.loads(run.stdout)
    assert session["library"].startswith(str(venv / "lib")), session["library"]
    assert session["results"] == tool_jsonl(samples)
    # The build is in build/, and nothing else is left: no python/build,
    # no egg-info, no copied library.
    assert _left_in(clone) == ["!! build/"]
    built = clone / "build" / "release" / "lib" / "libriffmeta_host.so.0"
    assert built.is_file()

    # A library older than its sources is built again before it is copied.
    before_edit = built.stat().st_mtime_ns
    os.utime(clone / "include" / "riffmeta" / "riffmeta_host.h")
    again = subprocess.run(_on_few_cores(["bash", "-c", commands[-1] + " --quiet --force-reinstall --no-deps"]),
                           cwd=clone, env=environment, capture_output=True, text=True, timeout=900)
    assert again.returncode == 0, again.stdout + again.stderr
    assert built.stat().st_mtime_ns > before_edit
    assert _left_in(clone) == ["!! build/"]


# The build tools on PATH, and what pip's error then says.
CANNOT_BUILD = [
    ((), "riffmeta: cmake is not installed"),
    (("cmake", "ninja"), "riffmeta: cmake --preset release failed"),  # no compiler
]


def test_pip_fails_with_the_command_to_run_when_the_libraries_cannot_be_built(tmp_path):
    clone = _clone(tmp_path)
    python = _venv(tmp_path / "venv", True)
    for index, (tools, error) in enumerate(CANNOT_BUILD):
        folder = tmp_path / f"tools{index}"
        folder.mkdir()
        for tool in tools:
            os.symlink(shutil.which(tool), folder / tool)
        environment = _environment()
        environment["PATH"] = str(folder)
        install = subprocess.run(
            [python, "-m", "pip", "install", "--no-index", "--no-cache-dir", "--no-build-isolation", "./python"],
            cwd=clone, env=environment, capture_output=True, text=True, timeout=300,
        )
        output = install.stdout + install.stderr
        assert install.returncode != 0, output
        assert error in output, output
        assert f"cd {clone} && {FIX}" in output, output
        assert subprocess.run([python, "-c", "import riffmeta"], cwd=tmp_path, capture_output=True).returncode != 0
        assert set(_left_in(clone)) <= {"!! build/"}, tools


def test_pip_refuses_a_package_with_no_libraries_to_copy_or_find(tmp_path):
    if ctypes.util.find_library("riffmeta_host"):
        pytest.skip("a riffmeta host library is installed on this system: the package would use it")
    alone = tmp_path / "python"
    shutil.copytree(PYTHON_DIR, alone, ignore=shutil.ignore_patterns("build", "*.egg-info", "__pycache__", "_lib"))
    python = _venv(tmp_path / "venv", True)
    install = subprocess.run(
        [python, "-m", "pip", "install", "--no-index", "--no-cache-dir", "--no-build-isolation", str(alone)],
        env=_environment(), cwd=tmp_path, capture_output=True, text=True, timeout=300,
    )
    output = install.stdout + install.stderr
    assert install.returncode != 0, output
    assert "is not inside a riffmeta checkout" in output, output
