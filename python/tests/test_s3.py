"""s3:// from Python against a real store on 127.0.0.1 (s3rver behind the
front that checks each signature with botocore; tests/s3/): read, read_many
over a prefix, walk, configure's settings, and a Dask frame of a prefix on a
LocalCluster, listed once with a partition a page."""

import os
import sys

import pytest

import riffmeta
from conftest import BUILD, ROOT

sys.path.insert(0, os.path.join(ROOT, "tests", "s3"))
import s3_servers  # noqa: E402

OBJECTS = 250


def _title(result):
    return [p["value"] for p in result["properties"] if p["name"] == "title"]


@pytest.fixture(scope="module")
def store():
    if not os.path.exists(s3_servers.s3rver_script(BUILD)):
        pytest.fail("s3rver is missing: scripts/checks/55-python.sh installs it (tests/s3/install_s3rver.sh)")
    store = s3_servers.Store(BUILD, ["media", "public"])
    objects = {"media/p/%s/%03d.wav" % ("ab"[i % 2], i): s3_servers.wave("T%03d" % i) for i in range(OBJECTS)}
    objects.update({"media/p/a/zz-notes.txt": b"text, not RIFF", "media/one.wav": s3_servers.wave("One"),
                    "public/open.wav": s3_servers.wave("Open")})
    store.put_many(objects)
    saved = {k: v for k, v in os.environ.items() if k.startswith("AWS_")}
    for name in saved:
        del os.environ[name]
    os.environ.update({k: v for k, v in store.environment().items() if k.startswith("AWS_")})
    riffmeta.configure()  # readers opened from now on find these
    yield store
    for name in [k for k in os.environ if k.startswith("AWS_")]:
        del os.environ[name]
    os.environ.update(saved)
    riffmeta.configure()
    store.stop()


def _listed():
    return sorted("s3://media/p/%s/%03d.wav" % ("ab"[i % 2], i) for i in range(OBJECTS))


def test_read_an_object_and_its_refusals(store):
    assert _title(riffmeta.read("s3://media/one.wav")) == ["One"]
    with pytest.raises(riffmeta.NotFoundError):
        riffmeta.read("s3://media/absent.wav")
    with pytest.raises(riffmeta.NoBucketError):
        riffmeta.read("s3://no-such-bucket/x.wav")
    with pytest.raises(riffmeta.DirectoryError):
        riffmeta.read("s3://media/p/")
    os.environ["AWS_SECRET_ACCESS_KEY"] = "not-the-secret"
    try:
        riffmeta.configure()
        with pytest.raises(riffmeta.SignatureRefusedError) as refused:
            riffmeta.read("s3://media/one.wav")
        assert refused.value.kind == "signature_refused" and "not-the-secret" not in str(refused.value)
    finally:
        os.environ["AWS_SECRET_ACCESS_KEY"] = s3_servers.SECRET
        riffmeta.configure()


def test_read_many_walks_a_prefix_as_pages_arrive(store):
    riffmeta.configure(s3_page_keys=40)
    try:
        results = list(riffmeta.read_many(["s3://media/one.wav", "s3://media/p/"], walk_folders=True))
    finally:
        riffmeta.configure()
    # The listing's order (byte order of keys); the text object skipped as a folder walk skips it.
    assert [r["path"] for r in results] == ["s3://media/one.wav"] + _listed()
    assert all(r["ok"] for r in results)
    assert [_title(r) for r in results[1:]] == [["T" + p[-7:-4]] for p in _listed()]
    pages = [r for r in store.front_requests() if "list-type=2&max-keys=40" in r[1]]
    assert len(pages) == -(-(OBJECTS + 1) // 40)
    # With walk_folders=False, a prefix is one failed dict, as a folder is.
    [folder] = riffmeta.read_many(["s3://media/p/"], walk_folders=False)
    assert folder["error_kind"] == "directory"
    assert list(riffmeta.walk("s3://media/p/a/"))[-1] == "s3://media/p/a/zz-notes.txt"


def test_configure_sets_the_store_and_unsigned_reads(store):
    os.environ["AWS_ENDPOINT_URL"] = "http://127.0.0.1:1"  # nothing listens: the setting must win
    try:
        riffmeta.configure(s3_endpoint=store.endpoint, s3_unsigned=True)
        assert _title(riffmeta.read("s3://public/open.wav")) == ["Open"]
        with pytest.raises(riffmeta.AccessDeniedError):
            riffmeta.read("s3://media/one.wav")
        riffmeta.configure(s3_endpoint=store.endpoint, s3_region="us-west-1")
        with pytest.raises(riffmeta.WrongRegionError):
            riffmeta.read("s3://media/one.wav")
    finally:
        os.environ["AWS_ENDPOINT_URL"] = store.endpoint
        riffmeta.configure()
    with pytest.raises(ValueError):
        riffmeta.configure(s3_page_keys=0)


def test_dask_frame_of_a_prefix_lists_once_a_partition_a_page(store):
    distributed = pytest.importorskip("distributed")
    import riffmeta.dask

    riffmeta.configure(s3_page_keys=100)
    try:
        before = len(store.front_requests())
        frame = riffmeta.dask.read_metadata("s3://media/p/")
        listings = [r for r in store.front_requests()[before:] if "list-type=2" in r[1]]
        assert len(listings) == 3 and frame.npartitions == 3  # 251 keys, pages of 100
        with distributed.LocalCluster(n_workers=2, processes=True, threads_per_worker=2, dashboard_address=None,
                                      host="127.0.0.1") as cluster, distributed.Client(cluster) as client:
            computed = client.compute(frame).result(timeout=120)
    finally:
        riffmeta.configure()
    after = [r for r in store.front_requests()[before:] if "list-type=2" in r[1]]
    assert len(after) == 3  # the workers list nothing
    waves = computed[computed.ok]
    assert sorted(waves.path) == _listed()
    # The text object has no row, as read_many and a folder walk leave it out.
    assert computed[~computed.ok].empty and len(computed) == OBJECTS
