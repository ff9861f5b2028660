#!/usr/bin/python3
"""A verifying front for s3rver on 127.0.0.1: every request's AWS Signature
V4 is recomputed with botocore's signer (Debian's python3-botocore) and a
mismatch is refused as S3 refuses it (403 SignatureDoesNotMatch), since
s3rver itself checks no V4 signature. Requests that pass go to s3rver
unsigned; its answers come back as they are.

Usage: verifying_front.py --upstream PORT --config FILE [--lifetime SECONDS]
The first line on standard output is the port. The config (JSON):
  region            the region requests must be signed for
  keys              {key id: {"secret": ..., "token": ... or null,
                     "expired_tokens": [...]}}
  denied            {key id: [buckets it may not read]}
  public            buckets an unsigned GET may read
  stop_after_lists  after this many listing pages, the next listing request
                    stops the front (the process exits unanswered)
  replace_after_get {"bucket/key": file}: after the first GET of the object
                    is answered, it is replaced by the file's bytes
  replace_on_list   {"bucket/key": file}: replaced just before a listing
                    page that names it is answered
Each request is logged to standard error as one line: method, path, status,
and the bytes of the answer (status line and headers included).
"""

import argparse
import datetime
import http.client
import http.server
import json
import os
import re
import sys
import threading
import urllib.parse

from botocore.auth import S3SigV4Auth
from botocore.awsrequest import AWSRequest
from botocore.credentials import Credentials

EMPTY_SHA256 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"
AUTH = re.compile(r"^AWS4-HMAC-SHA256 Credential=([^/,]+)/(\d{8})/([^/,]+)/s3/aws4_request, ?"
                  r"SignedHeaders=([a-z0-9;-]+), ?Signature=([0-9a-f]{64})$")


def s3_error(code, message, status, **extra):
    body = ('<?xml version="1.0" encoding="UTF-8"?>\n<Error><Code>%s</Code><Message>%s</Message>%s'
            "<RequestId>front</RequestId></Error>" % (
                code, message, "".join("<%s>%s</%s>" % (k, v, k) for k, v in extra.items())))
    return status, body.encode()


class Front:
    def __init__(self, upstream, config):
        self.upstream = upstream
        self.config = config
        self.lock = threading.Lock()
        self.lists = 0
        self.got = set()
        self.local = threading.local()

    def canonical_url(self, host, raw_path):
        """The URL as S3 signs it: path and query decoded, then encoded strictly."""
        parts = urllib.parse.urlsplit(raw_path)
        path = urllib.parse.quote(urllib.parse.unquote(parts.path), safe="/~")
        pairs = urllib.parse.parse_qsl(parts.query, keep_blank_values=True)
        query = "&".join("%s=%s" % (urllib.parse.quote(k, safe="~"), urllib.parse.quote(v, safe="~"))
                         for k, v in pairs)
        return "http://%s%s%s" % (host, path, "?" + query if query else "")

    def refusal(self, method, raw_path, headers, bucket):
        """None for a request that may pass, else (status, body)."""
        authorization = headers.get("Authorization")
        if authorization is None:
            if method == "GET" and bucket in self.config.get("public", []):
                return None
            return s3_error("AccessDenied", "Access Denied", 403)
        match = AUTH.match(authorization)
        if not match:
            return s3_error("AuthorizationHeaderMalformed", "The authorization header is malformed", 400)
        key_id, day, region, signed, signature = match.groups()
        key = self.config["keys"].get(key_id)
        if key is None:
            return s3_error("InvalidAccessKeyId", "The AWS Access Key Id you provided does not exist in our records.", 403)
        if region != self.config["region"]:
            return s3_error("AuthorizationHeaderMalformed",
                            "the region '%s' is wrong; expecting '%s'" % (region, self.config["region"]), 400,
                            Region=self.config["region"])
        token = headers.get("x-amz-security-token")
        if key.get("token") is not None:
            if token is None:
                return s3_error("InvalidAccessKeyId",
                                "The AWS Access Key Id you provided does not exist in our records.", 403)
            if token in key.get("expired_tokens", []):
                return s3_error("ExpiredToken", "The provided token has expired.", 400)
            if token != key["token"]:
                return s3_error("InvalidToken", "The provided token is malformed or otherwise invalid.", 400)
        elif token is not None:
            return s3_error("InvalidToken", "The provided token is malformed or otherwise invalid.", 400)
        names = signed.split(";")
        if "host" not in names or "x-amz-date" not in names:
            return s3_error("AccessDenied", "host and x-amz-date must be signed", 403)
        if headers.get("x-amz-content-sha256") is None:
            return s3_error("InvalidRequest", "Missing required header for this request: x-amz-content-sha256", 400)
        amz_date = headers.get("x-amz-date", "")
        try:
            when = datetime.datetime.strptime(amz_date, "%Y%m%dT%H%M%SZ").replace(tzinfo=datetime.timezone.utc)
        except ValueError:
            return s3_error("AccessDenied", "AWS authentication requires a valid Date or x-amz-date header", 403)
        now = datetime.datetime.now(datetime.timezone.utc)
        if abs((now - when).total_seconds()) > 900 or amz_date[:8] != day:
            return s3_error("RequestTimeTooSkewed", "The difference between the request time and the current "
                            "time is too large.", 403)
        request = AWSRequest(method=method, url=self.canonical_url(headers.get("Host", ""), raw_path),
                             headers={name: headers.get(name, "") for name in names})
        signer = S3SigV4Auth(Credentials(key_id, key["secret"], token), "s3", region)
        request.context["timestamp"] = amz_date
        canonical = signer.canonical_request(request)
        expected = signer.signature(signer.string_to_sign(request, canonical), request)
        if expected != signature:
            return s3_error("SignatureDoesNotMatch", "The request signature we calculated does not match the "
                            "signature you provided. Check your key and signing method.", 403)
        if bucket in self.config.get("denied", {}).get(key_id, []):
            return s3_error("AccessDenied", "Access Denied", 403)
        return None

    def upstream_connection(self):
        connection = getattr(self.local, "connection", None)
        if connection is None:
            connection = http.client.HTTPConnection("127.0.0.1", self.upstream, timeout=30)
            self.local.connection = connection
        return connection

    def forward(self, method, raw_path, headers, body):
        passed = {k: v for k, v in headers.items()
                  if k.lower() not in ("authorization", "host", "connection") and not k.lower().startswith("x-amz-")}
        for attempt in range(2):
            connection = self.upstream_connection()
            try:
                connection.request(method, raw_path, body=body, headers=passed)
                response = connection.getresponse()
                return response.status, response.getheaders(), response.read()
            except (http.client.HTTPException, OSError):
                connection.close()
                self.local.connection = None
                if attempt:
                    raise

    def replace(self, name):
        with open(self.config["replace_files"][name], "rb") as file:
            data = file.read()
        connection = http.client.HTTPConnection("127.0.0.1", self.upstream, timeout=30)
        connection.request("PUT", "/" + urllib.parse.quote(name), body=data)
        connection.getresponse().read()
        connection.close()


def handler_for(front):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def handle_one(self):
            parts = urllib.parse.urlsplit(self.path)
            segments = parts.path.lstrip("/").split("/", 1)
            bucket = urllib.parse.unquote(segments[0])
            key = urllib.parse.unquote(segments[1]) if len(segments) > 1 else ""
            length = int(self.headers.get("Content-Length") or 0)
            body = self.rfile.read(length) if length else None
            listing = self.command == "GET" and not key and "list-type=2" in parts.query
            refused = front.refusal(self.command, self.path, self.headers, bucket)
            if refused is None and listing:
                with front.lock:
                    front.lists += 1
                    stop = front.config.get("stop_after_lists")
                    if stop is not None and front.lists > stop:
                        sys.stderr.write("front: stopped at listing page %d\n" % front.lists)
                        sys.stderr.flush()
                        os._exit(0)
            if refused is not None:
                status, payload = refused
                headers = [("Content-Type", "application/xml")]
            else:
                status, headers, payload = front.forward(self.command, self.path, dict(self.headers.items()), body)
                if listing and status == 200:
                    for name in front.config.get("replace_on_list", []):
                        b, _, k = name.partition("/")
                        if b == bucket and ("<Key>%s</Key>" % k).encode() in payload:
                            front.replace(name)
            self.send_response(status)
            for name, value in headers:
                if name.lower() not in ("connection", "transfer-encoding", "content-length", "date", "server"):
                    self.send_header(name, value)
            self.send_header("Content-Length", str(len(payload)) if self.command != "HEAD" else
                             dict((k.lower(), v) for k, v in headers).get("content-length", "0"))
            sent = sum(len(line) for line in self._headers_buffer) + 2 + (len(payload) if self.command != "HEAD" else 0)
            self.end_headers()
            sys.stderr.write("%s %s %d %d\n" % (self.command, self.path, status, sent))
            sys.stderr.flush()
            if self.command != "HEAD":
                self.wfile.write(payload)
            name = bucket + "/" + key
            if refused is None and self.command == "GET" and name in front.config.get("replace_after_get", []):
                with front.lock:
                    first = name not in front.got
                    front.got.add(name)
                if first:
                    front.replace(name)

        do_GET = do_HEAD = do_PUT = do_DELETE = do_POST = handle_one

    return Handler


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--upstream", type=int, required=True)
    parser.add_argument("--config", required=True)
    parser.add_argument("--lifetime", type=float, default=600)
    args = parser.parse_args()
    with open(args.config) as file:
        config = json.load(file)
    front = Front(args.upstream, config)
    class Server(http.server.ThreadingHTTPServer):
        daemon_threads = True
        request_queue_size = 256  # 64 readers connect at once

    server = Server(("127.0.0.1", 0), handler_for(front))
    print(server.server_address[1], flush=True)
    threading.Timer(args.lifetime, lambda: os._exit(0)).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
