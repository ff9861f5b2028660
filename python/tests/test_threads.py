"""read_many on threads: the same results as on one, in input order, over
any mix of sources, taking the sources only as fast as it gives results."""

import io
import itertools
import os
import threading

import pytest

import riffmeta
from conftest import SAMPLES

TONE = os.path.join(SAMPLES, "tone.wav")


def test_eight_workers_give_what_one_gives(corpus):
    single = list(riffmeta.read_many(corpus, workers=1))
    assert list(riffmeta.read_many(corpus * 3, workers=8)) == single * 3


def test_a_mix_of_sources_keeps_its_order(corpus):
    files = [p for p in corpus if os.path.isfile(p) and os.path.getsize(p) < (1 << 20)][:30]
    sources = []
    for i, path in enumerate(files):
        sources.append(path)
        if i % 3 == 0:
            sources.append(open(path, "rb"))
        if i % 5 == 0:
            sources.append(io.BytesIO(open(path, "rb").read()))
    expected = list(riffmeta.read_many(sources, workers=1))
    for source in sources:
        if hasattr(source, "seek"):
            source.seek(0)
    assert list(riffmeta.read_many(sources, workers=8)) == expected
    names = [r["path"] for r in expected]
    assert names == [getattr(s, "name", "") if hasattr(s, "read") else s for s in sources]


def test_sources_are_taken_as_results_are():
    taken = itertools.count()
    endless = (TONE for _ in iter(lambda: next(taken), None))
    results = riffmeta.read_many(endless, workers=4)
    first = list(itertools.islice(results, 10))
    assert all(r["ok"] for r in first)
    results.close()
    # Ten results, with at most twice the workers' batches read ahead.
    assert next(taken) <= 10 + 2 * 4 * 64 + 64


def _riffmeta_threads():
    return {t for t in threading.enumerate() if t.name.startswith("riffmeta") and t.is_alive()}


class SourceFailed(Exception):
    pass


@pytest.mark.parametrize(
    "workers, before",
    [(1, 0), (1, 70), (2, 1), (4, 64), (4, 65), (4, 700), (8, 1000)],
)
def test_results_taken_before_the_sources_raise_are_all_given(corpus, workers, before):
    """Every source taken before the iterable raised is read and yielded, in
    order; then its exception comes, and no worker is left running."""
    files = corpus[:50]
    expected_all = list(riffmeta.read_many(files, workers=1))
    failure = SourceFailed("the listing broke")

    def sources():
        for i in range(before):
            yield files[i % len(files)]
        raise failure

    threads = _riffmeta_threads()
    got = []
    with pytest.raises(SourceFailed) as raised:
        for result in riffmeta.read_many(sources(), workers=workers):
            got.append(result)
    assert raised.value is failure
    assert got == [expected_all[i % len(files)] for i in range(before)]
    assert _riffmeta_threads() <= threads


def test_a_generator_closed_early_stops_its_workers():
    results = riffmeta.read_many(itertools.repeat(TONE), workers=4)
    assert next(results)["ok"]
    results.close()
    assert not _riffmeta_threads()
