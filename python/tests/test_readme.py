"""The README's Python session and Dask job print what it shows."""

import doctest
import os
import re
import subprocess
import sys

from conftest import PYTHON_DIR, ROOT

README = open(os.path.join(ROOT, "README.md"), encoding="utf-8").read()
SECTION = README.split("## From Python and Dask", 1)[1].split("\n## ", 1)[0]


def _blocks(kind):
    return re.findall(r"```" + kind + r"\n(.*?)```", SECTION, flags=re.S)


def test_the_session_prints_what_the_readme_shows(monkeypatch):
    (session,) = _blocks("pycon")
    monkeypatch.chdir(ROOT)
    test = doctest.DocTestParser().get_doctest(session, {}, "README session", "README.md", 0)
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS)
    runner.run(test, out=sys.stdout.write)
    assert runner.failures == 0 and runner.tries > 5


def test_the_dask_job_prints_what_the_readme_shows(tmp_path):
    (job,) = _blocks("python")
    script = tmp_path / "dask_job.py"
    script.write_text(job)
    environment = dict(os.environ, PYTHONPATH=PYTHON_DIR)
    run = subprocess.run([sys.executable, str(script)], cwd=ROOT, env=environment, capture_output=True, text=True,
                         timeout=120)
    assert run.returncode == 0, run.stderr
    quoted = SECTION.split(job, 1)[1]
    output = re.search(r"```text\n(.*?)```", quoted, flags=re.S).group(1)
    assert run.stdout == output


def test_the_package_help_prints_what_it_shows(monkeypatch):
    import riffmeta
    monkeypatch.chdir(ROOT)
    failures, tries = doctest.testmod(riffmeta, optionflags=doctest.ELLIPSIS)
    assert failures == 0 and tries >= 2
