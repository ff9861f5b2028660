"""A real S3 store on 127.0.0.1 for tests: s3rver (from the npm registry,
installed into the build tree by tests/s3/install_s3rver.sh) behind the
verifying front (verifying_front.py), both started here on free ports,
bounded in time, and stopped by stop()."""

import concurrent.futures
import http.client
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
# Debian's interpreter: botocore comes from python3-botocore.
DEBIAN_PYTHON = "/usr/bin/python3"

KEY_ID, SECRET = "AKIDRIFFMETATEST", "riffmeta/test+secret"
TEMP_KEY_ID, TEMP_SECRET, TOKEN = "ASIARIFFMETATEMP", "temporary-secret", "session-token-1"
EXPIRED_TOKEN = "session-token-0"
LIMITED_KEY_ID, LIMITED_SECRET = "AKIDRIFFMETALIMITED", "limited-secret"
REGION = "eu-west-3"


def s3rver_script(build):
    return os.path.join(build, "s3rver", "node_modules", "s3rver", "bin", "s3rver.js")


def wave(title, data_bytes=16, info_after=True):
    """A WAVE of 8-bit mono at 8000 Hz whose INFO (INAM) follows
    `data_bytes` of samples, or comes first."""
    text = title.encode() + b"\0"
    if len(text) % 2:
        text += b"\0"
    info = b"LIST" + struct.pack("<I", 4 + 8 + len(text)) + b"INFO" + b"INAM" + struct.pack("<I", len(text)) + text
    fmt = b"fmt " + struct.pack("<IHHIIHH", 16, 1, 1, 8000, 8000, 1, 8)
    data = b"data" + struct.pack("<I", data_bytes) + b"\x80" * data_bytes + (b"\0" if data_bytes % 2 else b"")
    chunks = fmt + (data + info if info_after else info + data)
    return b"RIFF" + struct.pack("<I", 4 + len(chunks)) + b"WAVE" + chunks


class Store:
    """s3rver and its front. `config` adds to the front's configuration."""

    def __init__(self, build, buckets, config=None, lifetime=300):
        script = s3rver_script(build)
        if not os.path.exists(script):
            raise RuntimeError(script + " is missing: run tests/s3/install_s3rver.sh " + build)
        self.work = tempfile.mkdtemp(prefix="riffmeta-s3-")
        self.processes = []
        # s3rver makes its continuation tokens with DES, which OpenSSL 3 keeps
        # in its legacy provider.
        command = ["node", "--openssl-legacy-provider", script, "-d", os.path.join(self.work, "data"), "-a", "127.0.0.1", "-p", "0",
                   "--silent", "--no-vhost-buckets"]
        for bucket in buckets:
            command += ["--configure-bucket", bucket]
        s3rver = self._start(command, lifetime, lambda line: line.startswith("S3rver listening on"))
        self.upstream = int(s3rver.rsplit(":", 1)[1])
        front_config = {
            "region": REGION,
            "keys": {KEY_ID: {"secret": SECRET, "token": None},
                     TEMP_KEY_ID: {"secret": TEMP_SECRET, "token": TOKEN, "expired_tokens": [EXPIRED_TOKEN]},
                     LIMITED_KEY_ID: {"secret": LIMITED_SECRET, "token": None}},
            "denied": {LIMITED_KEY_ID: ["media"]},
            "public": ["public"],
            "replace_files": {},
        }
        front_config.update(config or {})
        path = os.path.join(self.work, "front.json")
        with open(path, "w") as file:
            json.dump(front_config, file)
        self.front_log = open(os.path.join(self.work, "front.log"), "w+")
        port = self._start([DEBIAN_PYTHON, os.path.join(HERE, "verifying_front.py"), "--upstream",
                            str(self.upstream), "--config", path, "--lifetime", str(lifetime)], lifetime,
                           lambda line: line.strip().isdigit(), stderr=self.front_log)
        self.port = int(port)
        self.endpoint = "http://127.0.0.1:%d" % self.port

    def _start(self, command, lifetime, ready, stderr=subprocess.DEVNULL):
        process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=stderr, text=True)
        self.processes.append(process)
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            line = process.stdout.readline()
            if not line:
                break
            if ready(line.strip()):
                return line.strip()
        self.stop()
        raise RuntimeError("%s did not start" % command[1])

    def put_many(self, objects, workers=16):
        """Puts {"bucket/key": bytes} straight into s3rver."""
        def put(items):
            connection = http.client.HTTPConnection("127.0.0.1", self.upstream, timeout=30)
            for name, data in items:
                connection.request("PUT", "/" + urllib.parse.quote(name), body=data)
                response = connection.getresponse()
                response.read()
                if response.status != 200:
                    raise RuntimeError("PUT %s: %d" % (name, response.status))
            connection.close()
        items = list(objects.items())
        with concurrent.futures.ThreadPoolExecutor(workers) as pool:
            list(pool.map(put, [items[i::workers] for i in range(workers)]))

    def front_requests(self):
        """The front's log lines so far: (method, path, status, bytes sent)."""
        self.front_log.flush()
        self.front_log.seek(0)
        lines = [line.split() for line in self.front_log.read().splitlines()]
        return [(m, p, int(s), int(b)) for m, p, s, b in (l for l in lines if len(l) == 4 and l[2].isdigit())]

    def environment(self, key_id=KEY_ID, secret=SECRET, token=None, **more):
        """An environment with only these credentials and the store's endpoint."""
        environment = {k: v for k, v in os.environ.items() if not k.startswith("AWS_")}
        environment.update({"AWS_ENDPOINT_URL": self.endpoint, "AWS_REGION": REGION,
                            "AWS_SHARED_CREDENTIALS_FILE": os.path.join(self.work, "no-credentials"),
                            "AWS_CONFIG_FILE": os.path.join(self.work, "no-config"),
                            "http_proxy": "", "https_proxy": "", "HTTP_PROXY": "", "HTTPS_PROXY": ""})
        if key_id is not None:
            environment["AWS_ACCESS_KEY_ID"] = key_id
        if secret is not None:
            environment["AWS_SECRET_ACCESS_KEY"] = secret
        if token is not None:
            environment["AWS_SESSION_TOKEN"] = token
        environment.update(more)
        return environment

    def stop(self):
        for process in self.processes:
            if process.poll() is None:
                process.terminate()
        for process in self.processes:
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
            if process.stdout:
                process.stdout.close()
        self.processes = []
        self.front_log.close()
        shutil.rmtree(self.work, ignore_errors=True)
