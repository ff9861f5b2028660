"""The S3 row of bench/remote: list-and-read of a bucket prefix of N objects
with `riffmeta -j 64 s3://bench/objects/`, the store (s3rver behind the
verifying front of tests/s3/) reached through bench/delay_proxy.py, so that
every request costs the round trip. Requests and bytes per object are the
front's count (listing pages included); objects per second include the
listing. Beside it, `aws s3 cp s3://… - | exiftool -` per object where
Debian's awscli is installed (else the row says it is missing).

Used by bench/remote; also runs alone:
  bench/s3_row.py [--objects N] [--delay-ms MS] [--jobs N] [--build DIR]
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "s3"))
import s3_servers  # noqa: E402


def objects(count):
    """N WAVEs: three in four with INFO first (one request), one in four
    with INFO after 96 KB of samples (a second range request)."""
    return {"bench/objects/%02d/%05d.wav" % (i % 100, i):
            s3_servers.wave("Object %d" % i, 96 * 1024 if i % 4 == 3 else 2048, info_after=i % 4 == 3)
            for i in range(count)}


def measure(build, count=10000, delay_ms=10.0, jobs=64, reps=3, log=print):
    """The S3 rows: a dict per reader."""
    subprocess.run(["bash", str(ROOT / "tests" / "s3" / "install_s3rver.sh"), str(build)], check=True)
    store = s3_servers.Store(str(build), ["bench"], lifetime=3600)
    proxy = None
    rows = []
    try:
        log(f"s3: putting {count} objects")
        store.put_many(objects(count))
        proxy = subprocess.Popen([sys.executable, str(ROOT / "bench" / "delay_proxy.py"), "--target",
                                  str(store.port), "--delay-ms", str(delay_ms), "--lifetime", "3600"],
                                 stdout=subprocess.PIPE, text=True)
        endpoint = "http://127.0.0.1:%s" % proxy.stdout.readline().strip()
        env = store.environment(AWS_ENDPOINT_URL=endpoint)
        rows.append(run_riffmeta(store, build, env, [], jobs, reps, "signed, through the verifying front"))
        # The front is one Python process that checks each signature: it, not the client, bounds the rate
        # above. s3rver alone (unsigned: it checks no V4 signature anyway) through its own delaying proxy.
        direct = subprocess.Popen([sys.executable, str(ROOT / "bench" / "delay_proxy.py"), "--target",
                                   str(store.upstream), "--delay-ms", str(delay_ms), "--lifetime", "3600"],
                                  stdout=subprocess.PIPE, text=True)
        try:
            direct_env = store.environment(None, None, AWS_ENDPOINT_URL="http://127.0.0.1:%s" %
                                           direct.stdout.readline().strip())
            rows.append(run_riffmeta(None, build, direct_env, ["--s3-no-sign"], jobs, reps,
                                     "unsigned, s3rver alone"))
        finally:
            direct.terminate()
            direct.wait(5)
        log(f"s3: {rows[0]['objects_per_second']:,.0f} and {rows[1]['objects_per_second']:,.0f} objects/s")
        rows.append(aws_cli_row(store, env, count, log))
    finally:
        if proxy is not None:
            proxy.terminate()
            proxy.wait(5)
        store.stop()
    return rows


def run_riffmeta(store, build, env, extra, jobs, reps, how):
    """The best of `reps` runs; requests and bytes from the front's log when it is in the way."""
    best = None
    for _ in range(reps):
        before = len(store.front_requests()) if store else 0
        start = time.perf_counter()
        run = subprocess.run([str(Path(build) / "bin" / "riffmeta"), "--jsonl", "-j", str(jobs), *extra,
                              "s3://bench/objects/"], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             text=True)
        seconds = time.perf_counter() - start
        results = [json.loads(line) for line in run.stdout.splitlines()]
        requests = store.front_requests()[before:] if store else None
        if best is None or seconds < best["seconds"]:
            best = {"reader": f"riffmeta s3:// list and read, -j {jobs}, {how}", "jobs": jobs,
                    "files": len(results), "ok": sum(r["ok"] for r in results), "seconds": seconds,
                    "objects_per_second": len(results) / seconds, "exit": run.returncode,
                    "requests_per_object": len(requests) / max(1, len(results)) if store else None,
                    "list_requests": sum("list-type=2" in r[1] for r in requests) if store else None,
                    "bytes_per_object": sum(r[3] for r in requests) / max(1, len(results)) if store else None}
    return best


def aws_cli_row(store, env, count, log, sample=30):
    """`aws s3 cp s3://… - | exiftool -` per object, on a spread sample."""
    aws = "/usr/bin/aws"  # Debian's awscli, not one a pip put on PATH
    if not os.path.exists(aws) or not shutil.which("exiftool"):
        return {"reader": "aws s3 cp - | exiftool -", "missing": "Debian's awscli is not installed (apt-get install "
                "awscli)" if not os.path.exists(aws) else "exiftool is not installed"}
    names = sorted(objects(count))[:: max(1, count // sample)][:sample]
    before = len(store.front_requests())
    start = time.perf_counter()
    for name in names:
        # awscli 2.9 reads no AWS_ENDPOINT_URL: the endpoint is given.
        cp = subprocess.Popen([aws, "s3", "cp", "--endpoint-url", env["AWS_ENDPOINT_URL"], "s3://" + name, "-"],
                              env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        subprocess.run(["exiftool", "-"], stdin=cp.stdout, stdout=subprocess.DEVNULL)
        cp.wait()
    seconds = time.perf_counter() - start
    requests = store.front_requests()[before:]
    if any(r[2] >= 300 for r in requests):
        return {"reader": "aws s3 cp - | exiftool -", "missing": "awscli's requests were refused: %s" %
                sorted({r[2] for r in requests})}
    log(f"s3: aws cli {len(names) / seconds:,.1f} objects/s")
    return {"reader": "aws s3 cp - | exiftool - (one object at a time)", "jobs": 1, "files": len(names),
            "seconds": seconds, "objects_per_second": len(names) / seconds,
            "requests_per_object": len(requests) / len(names), "list_requests": 0,
            "bytes_per_object": sum(r[3] for r in requests) / len(names)}


def table(rows, delay_ms):
    lines = [f"### An S3 bucket through the delaying proxy ({2 * delay_ms:g} ms round trip)", "",
             "| reader | objects | objects/s | requests per object | bytes per object | listing pages |",
             "|---|---:|---:|---:|---:|---:|"]
    for r in rows:
        r = dict(r, reader=r["reader"].replace("|", "\\|"))  # a pipe in a cell of a table
        if "missing" in r:
            lines.append(f"| {r['reader']} | not run: {r['missing']} | | | | |")
            continue
        counted = r["requests_per_object"] is not None
        lines.append(f"| {r['reader']} | {r['files']} | {r['objects_per_second']:,.1f} | "
                     + (f"{r['requests_per_object']:.2f} | {r['bytes_per_object']:,.0f} | {r['list_requests']} |"
                        if counted else "(as above) | | |"))
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--objects", type=int, default=10000)
    parser.add_argument("--delay-ms", type=float, default=10.0)
    parser.add_argument("--jobs", type=int, default=64)
    parser.add_argument("--reps", type=int, default=3)
    parser.add_argument("--build", type=Path, default=ROOT / "build" / "release")
    args = parser.parse_args()
    rows = measure(args.build, args.objects, args.delay_ms, args.jobs, args.reps,
                   log=lambda m: print(f"[s3] {m}", file=sys.stderr, flush=True))
    print(json.dumps(rows, indent=2))
    print(table(rows, args.delay_ms))


if __name__ == "__main__":
    main()
