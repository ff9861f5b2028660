"""riffmeta.dask on a real cluster: four worker processes read 2,400
generated files into the frame one process reads, and a worker killed while
the job runs costs nothing but time."""

import os
import signal
import time

import pandas as pd
import pytest

import riffmeta
import riffmeta.dask
from conftest import SAMPLES, generate

distributed = pytest.importorskip("distributed")

FILES = 2400


@pytest.fixture(scope="module")
def paths(tmp_path_factory, odd_files):
    listed = generate(str(tmp_path_factory.mktemp("dask")), FILES, seed=3)
    # Failures are rows too.
    return listed + [odd_files["missing"], odd_files["folder"], odd_files["text"]]


@pytest.fixture(scope="module")
def expected(paths):
    return riffmeta.to_dataframe(riffmeta.read_many(paths, workers=4))[list(riffmeta.COLUMNS)]


@pytest.fixture(scope="module")
def client():
    with distributed.LocalCluster(
        n_workers=4, processes=True, threads_per_worker=1, dashboard_address=None, host="127.0.0.1"
    ) as cluster, distributed.Client(cluster) as connected:
        yield connected


def test_building_the_graph_reads_no_file(tmp_path):
    missing = [str(tmp_path / f"later-{i}.wav") for i in range(100)]
    frame = riffmeta.dask.read_metadata(missing, npartitions=7)
    assert frame.npartitions == 7 and frame.known_divisions
    assert list(frame.columns) == list(riffmeta.COLUMNS)
    assert frame.dtypes.to_dict() == riffmeta.empty_dataframe().dtypes.to_dict()
    # Written after the graph was built, and read when it is computed.
    for path in missing[:3]:
        with open(path, "wb") as out:
            out.write(b"not riff")
    computed = frame.compute(scheduler="sync")
    assert computed.error_kind.tolist() == ["not_riff"] * 3 + ["not_found"] * 97


def test_four_processes_give_the_single_process_frame(client, paths, expected):
    frame = riffmeta.dask.read_metadata(paths, npartitions=48)
    computed = client.compute(frame).result(timeout=120)
    pd.testing.assert_frame_equal(computed, expected)
    # Every worker took part.
    assert len(client.scheduler_info()["workers"]) == 4


def _pause(part):
    # Keeps partitions in flight long enough to lose a worker among them.
    time.sleep(0.05)
    return part


def test_a_worker_killed_mid_job_leaves_every_file_once(client, paths, expected):
    frame = riffmeta.dask.read_metadata(paths, npartitions=96).map_partitions(_pause, meta=riffmeta.empty_dataframe())
    future = client.compute(frame)
    pids = client.run(os.getpid)

    def finished(dask_scheduler):
        return sum(1 for task in dask_scheduler.tasks.values() if task.state == "memory")

    deadline = time.monotonic() + 60
    while client.run_on_scheduler(finished) < 10:
        assert time.monotonic() < deadline, "the job did not start"
        assert not future.done(), "the job ended before a worker could be killed"
        time.sleep(0.01)
    victim_address, victim_pid = next(iter(pids.items()))
    os.kill(victim_pid, signal.SIGKILL)
    computed = future.result(timeout=120)
    assert not future.cancelled()
    # Each file once, in order (the empty folder has no row).
    assert computed.path.tolist() == expected.path.tolist() == [p for p in paths if p != paths[-2]]
    pd.testing.assert_frame_equal(computed, expected)
    # The nanny started a new process in the killed one's place.
    deadline = time.monotonic() + 60
    while victim_pid in client.run(os.getpid).values() or len(client.scheduler_info()["workers"]) < 4:
        assert time.monotonic() < deadline, "no worker replaced the killed one"
        time.sleep(0.1)


def test_a_path_with_a_nul_is_a_row_refused_as_the_tool_refuses_it(client):
    tone = os.path.join(SAMPLES, "tone.wav")
    sources = [tone, tone + "\0.wav", os.fsencode(tone) + b"\0"]
    computed = client.compute(riffmeta.dask.read_metadata(sources, npartitions=3)).result(timeout=120)
    assert computed.ok.tolist() == [True, False, False]
    assert computed.error_kind.tolist()[1:] == ["not_found", "not_found"]
    assert computed.path.tolist() == [tone, tone + "\0.wav", tone + "\0"]
    assert computed.error.tolist()[1:] == ["cannot open: a path cannot hold a NUL byte"] * 2
