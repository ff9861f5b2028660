#!/usr/bin/python3
"""An HTTP server on 127.0.0.1 that answers range requests badly on purpose.

It serves one generated WAVE file (INFO after 192 KiB of samples, so that a
reader needs a second request) and misbehaves as the path says; the first
line on standard output is the port. It exits after --lifetime seconds or
--max-requests requests, whichever comes first. Each path (query included)
counts its own requests, so that tests do not disturb each other.

Paths:
  /ok                   ranges answered correctly (206)
  /strict               as /ok, but 400 for a request without
                        Accept-Encoding: identity or a single byte range
  /status/N             status N, always
  /flaky/N/K            status N for the first K requests, then /ok
  /reset-after/K        K requests answered, then every connection reset
  /norange              200 with the whole file, ignoring Range
  /norange-small        200 with a file shorter than any head
  /empty                a file of 0 bytes (416 with bytes */0)
  /unsatisfiable        416 although the file is not empty
  /changed-length       after the first answer, another total length
  /changed-etag         after the first answer, another ETag
  /cut-short            Content-Length as promised, connection closed early
  /short-length         a Content-Length shorter than the Content-Range
  /overlong             more body than the Content-Range names
  /wrong-range          a Content-Range that starts elsewhere
  /no-content-range     a 206 without Content-Range
  /huge-length          a Content-Range naming a length of 2^64 - 1
  /gzip                 a body declared as gzip-encoded
  /stall                the request read, then nothing sent
  /stall-body           headers and a part of the body, then nothing
  /redirect-loop        a redirect to itself
  /redirect-file        a redirect to file:///etc/passwd
  /redirect-ok          a redirect to /ok
  /redirect-body/N      a redirect to /ok with a body of N bytes (as fast as
                        the client takes it)
  /redirect-endless     a redirect to /ok with a chunked body without end
  /redirect-host        a redirect to the same server named "localhost"
  /redirect-link-local  a redirect to 169.254.169.254 (cloud metadata)
  /drip/B               206 with B bytes a second, just above a stall bound
  /drip-cut/B           as /drip/B, the connection closed before the end
  /retry-after          503 with Retry-After: 3600
  /changed-modified     Last-Modified and no ETag; after the first answer
                        another Last-Modified and another title
  /garbage              a line that is no HTTP status line, then the close
  /http09               the file's bytes with no status line (HTTP/0.9)
  /huge-header          a header line of 1 MiB
  /many-headers         10,000 headers of 100 bytes
  /need-auth            401 unless the request has user "user", password
                        "secret", else as /ok
  /redirect-credentials a redirect to /status/404 with another user and
                        password in the Location
"""

import argparse
import base64
import os
import re
import socket
import struct
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


def chunk(ident, data):
    pad = b"\0" if len(data) % 2 else b""
    return ident + struct.pack("<I", len(data)) + data + pad


def make_wave():
    fmt = struct.pack("<HHIIHH", 1, 2, 48000, 48000 * 4, 4, 16)
    info = b"INFO" + chunk(b"INAM", b"Misbehaving\0") + chunk(b"IART", b"riffmeta tests\0")
    body = b"WAVE" + chunk(b"fmt ", fmt) + chunk(b"data", bytes(192 * 1024)) + chunk(b"LIST", info)
    return chunk(b"RIFF", body)


WAVE = make_wave()
# Another version of the file: the same length, another title.
WAVE_2 = WAVE.replace(b"Misbehaving\0", b"Replacement\0")
SMALL = chunk(b"RIFF", b"WAVE" + chunk(b"fmt ", struct.pack("<HHIIHH", 1, 1, 8000, 16000, 2, 16)))
ETAG = '"riffmeta-1"'


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "misbehaving/1"

    def log_message(self, *args):
        pass

    def log_sent(self, sent):
        # For measuring what a client took (standard error, the test's log).
        print("%s: %d body bytes sent" % (self.path, sent), file=sys.stderr, flush=True)

    def count(self):
        with self.server.lock:
            self.server.requests += 1
            if self.server.requests >= self.server.max_requests:
                threading.Thread(target=self.server.shutdown, daemon=True).start()
            n = self.server.per_path.get(self.path, 0)
            self.server.per_path[self.path] = n + 1
            return n

    def range(self, size):
        m = re.fullmatch(r"bytes=(\d+)-(\d+)", self.headers.get("Range", ""))
        if not m:
            return None
        first, last = int(m.group(1)), int(m.group(2))
        if first >= size:
            return None
        return first, min(last, size - 1)

    def send(self, status, headers, body=b""):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        if not any(name == "Content-Length" for name, _ in headers):
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def partial(self, data=WAVE, total=None, etag=ETAG, extra=()):
        r = self.range(len(data))
        if r is None:
            return self.send(416, [("Content-Range", "bytes */%d" % len(data))])
        first, last = r
        total = len(data) if total is None else total
        headers = [("Content-Range", "bytes %d-%d/%d" % (first, last, total)), ("ETag", etag)] + list(extra)
        self.send(206, headers, data[first : last + 1])

    def reset(self):
        self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        self.connection.close()
        self.close_connection = True

    def hold(self, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:  # until the client gives up or the bound passes
            time.sleep(0.05)
            try:
                if self.connection.recv(1, socket.MSG_PEEK | socket.MSG_DONTWAIT) == b"":
                    break
            except BlockingIOError:
                pass
            except OSError:
                break
        self.close_connection = True

    def drain_body(self, size, chunked=False):
        """A body of `size` bytes (or, chunked, without end) of zeros, as
        fast as the client takes it; what it does not take is never sent."""
        block = bytes(65536)
        sent = 0
        try:
            while chunked or sent < size:
                piece = block if chunked else block[: min(len(block), size - sent)]
                if chunked:
                    self.wfile.write(b"%x\r\n" % len(piece) + piece + b"\r\n")
                else:
                    self.wfile.write(piece)
                sent += len(piece)
        except OSError:
            pass
        self.close_connection = True
        self.log_sent(sent)

    def drip(self, rate, cut):
        """A 206 of the asked range sent `rate` bytes a second; with `cut`,
        the connection closes 100 bytes before the end."""
        r = self.range(len(WAVE)) or (0, len(WAVE) - 1)
        body = WAVE[r[0] : r[1] + 1]
        self.send_response(206)
        self.send_header("Content-Range", "bytes %d-%d/%d" % (r[0], r[1], len(WAVE)))
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        end = len(body) - 100 if cut else len(body)
        at = 0
        try:
            while at < end:
                piece = body[at : min(end, at + rate // 10)]
                self.wfile.write(piece)
                self.wfile.flush()
                at += len(piece)
                time.sleep(0.1)
        except OSError:
            pass
        if cut:
            self.reset()
        else:
            self.close_connection = True

    def raw(self, data):
        """Bytes straight to the socket, then the close."""
        try:
            self.wfile.write(data)
            self.wfile.flush()
        except OSError:
            pass
        self.close_connection = True

    def do_GET(self):
        n = self.count()
        path = self.path.split("?", 1)[0]
        parts = path.strip("/").split("/")
        name = parts[0]
        if name == "ok":
            return self.partial()
        if name == "strict":
            if self.headers.get("Accept-Encoding") != "identity" or self.range(len(WAVE)) is None:
                return self.send(400, [], b"identity and one range, please\n")
            return self.partial()
        if name == "status":
            return self.send(int(parts[1]), [], b"no\n")
        if name == "flaky":
            if n < int(parts[2]):
                return self.send(int(parts[1]), [], b"later\n")
            return self.partial()
        if name == "reset-after":
            if n < int(parts[1]):
                return self.partial()
            return self.reset()
        if name == "norange":
            # The whole file, far longer than any window, as fast as the
            # client takes it; what it does not take is never sent.
            self.send_response(200)
            size = 64 * 1024 * 1024
            self.send_header("Content-Length", str(size))
            self.end_headers()
            block = (WAVE * (1 + 65536 // len(WAVE)))[:65536]
            sent = 0
            try:
                while sent < size:
                    self.wfile.write(block)
                    sent += len(block)
            except OSError:
                pass
            self.close_connection = True
            return
        if name == "norange-small":
            return self.send(200, [], SMALL)
        if name == "empty":
            return self.partial(data=b"")
        if name == "unsatisfiable":
            return self.send(416, [("Content-Range", "bytes */%d" % len(WAVE))])
        if name == "changed-length":
            return self.partial(total=len(WAVE) + (100 if n > 0 else 0))
        if name == "changed-etag":
            return self.partial(etag=ETAG if n == 0 else '"riffmeta-2"')
        if name == "cut-short":
            r = self.range(len(WAVE)) or (0, len(WAVE) - 1)
            self.send_response(206)
            self.send_header("Content-Range", "bytes %d-%d/%d" % (r[0], r[1], len(WAVE)))
            self.send_header("Content-Length", str(r[1] - r[0] + 1))
            self.end_headers()
            self.wfile.write(WAVE[r[0] : r[0] + 1000])
            self.wfile.flush()
            return self.reset()
        if name == "short-length":
            r = self.range(len(WAVE))
            headers = [("Content-Range", "bytes %d-%d/%d" % (r[0], r[1], len(WAVE)))]
            return self.send(206, headers, WAVE[r[0] : r[0] + 1000])
        if name == "overlong":
            r = self.range(len(WAVE))
            headers = [("Content-Range", "bytes %d-%d/%d" % (r[0], r[1] - 1000, len(WAVE)))]
            return self.send(206, headers, WAVE[r[0] : r[1] + 1])
        if name == "wrong-range":
            r = self.range(len(WAVE))
            first = r[0] + 512
            headers = [("Content-Range", "bytes %d-%d/%d" % (first, r[1], len(WAVE)))]
            return self.send(206, headers, WAVE[first : r[1] + 1])
        if name == "no-content-range":
            r = self.range(len(WAVE))
            return self.send(206, [], WAVE[r[0] : r[1] + 1])
        if name == "huge-length":
            return self.partial(total=2**64 - 1)
        if name == "gzip":
            return self.partial(extra=[("Content-Encoding", "gzip")])
        if name == "stall":
            return self.hold(self.server.lifetime)
        if name == "stall-body":
            self.send_response(206)
            self.send_header("Content-Range", "bytes 0-65535/%d" % len(WAVE))
            self.send_header("Content-Length", "65536")
            self.end_headers()
            self.wfile.write(WAVE[:100])
            self.wfile.flush()
            return self.hold(self.server.lifetime)
        if name == "redirect-loop":
            return self.send(302, [("Location", self.path)])
        if name == "redirect-file":
            return self.send(302, [("Location", "file:///etc/passwd")])
        if name == "redirect-ok":
            return self.send(302, [("Location", "/ok")])
        if name == "redirect-body":
            self.send_response(302)
            self.send_header("Location", "/ok")
            self.send_header("Content-Length", parts[1])
            self.end_headers()
            return self.drain_body(int(parts[1]))
        if name == "redirect-endless":
            self.send_response(302)
            self.send_header("Location", "/ok")
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            return self.drain_body(0, chunked=True)
        if name == "redirect-host":
            return self.send(302, [("Location", "http://localhost:%d/ok" % self.server.server_address[1])])
        if name == "redirect-link-local":
            return self.send(302, [("Location", "http://169.254.169.254/latest/meta-data/")])
        if name == "drip":
            return self.drip(int(parts[1]), cut=False)
        if name == "drip-cut":
            return self.drip(int(parts[1]), cut=True)
        if name == "retry-after":
            return self.send(503, [("Retry-After", "3600")], b"later\n")
        if name == "changed-modified":
            r = self.range(len(WAVE))
            data = WAVE if n == 0 else WAVE_2
            modified = "Mon, 07 Dec 2026 10:00:0%d GMT" % min(n, 9)
            headers = [("Content-Range", "bytes %d-%d/%d" % (r[0], r[1], len(data))), ("Last-Modified", modified)]
            return self.send(206, headers, data[r[0] : r[1] + 1])
        if name == "garbage":
            return self.raw(b"SSH-2.0-OpenSSH_9.2 not http at all\r\n\r\n")
        if name == "http09":
            return self.raw(WAVE[:4096])
        if name == "huge-header":
            return self.raw(b"HTTP/1.1 206 Partial Content\r\nX-Huge: " + b"a" * (1 << 20) + b"\r\n\r\n")
        if name == "many-headers":
            line = b"X-Many: " + b"b" * 90 + b"\r\n"
            return self.raw(b"HTTP/1.1 206 Partial Content\r\n" + line * 10000 + b"\r\n")
        if name == "need-auth":
            if self.headers.get("Authorization") != "Basic " + base64.b64encode(b"user:secret").decode():
                return self.send(401, [("WWW-Authenticate", 'Basic realm="tests"')], b"who?\n")
            return self.partial()
        if name == "redirect-credentials":
            port = self.server.server_address[1]
            return self.send(302, [("Location", "http://other:hunter2@127.0.0.1:%d/status/404" % port)])
        return self.send(404, [], b"unknown path\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--lifetime", type=float, default=60.0, help="seconds before the server exits")
    parser.add_argument("--max-requests", type=int, default=1000)
    args = parser.parse_args()

    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.lock = threading.Lock()
    server.requests = 0
    server.per_path = {}
    server.max_requests = args.max_requests
    server.lifetime = args.lifetime
    # Bounded in time whatever the clients do: held handlers included.
    threading.Timer(args.lifetime, lambda: os._exit(0)).start()
    print(server.server_address[1], flush=True)
    server.serve_forever()
    os._exit(0)


if __name__ == "__main__":
    sys.exit(main())
