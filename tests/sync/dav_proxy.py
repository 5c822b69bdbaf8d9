"""An HTTP proxy in front of the CalDAV server that records every request and
can step in: answer with a status of its choice, garbage or a huge body,
stall, run a hook (a change by the phone) before passing a request on, change
an answer, or die as a server that goes down.

It listens on a free 127.0.0.1 port, optionally with TLS. A rule is consulted
for every request; the first rule that matches and has not yet fired its
`times` decides what happens. Records never hold an Authorization header.
"""
import gzip
import http.client
import http.server
import socket
import ssl
import struct
import threading
from dataclasses import dataclass

HOP_HEADERS = {"connection", "keep-alive", "transfer-encoding", "te", "trailer",
               "upgrade", "proxy-authorization", "proxy-connection", "host", "content-length"}


@dataclass
class Request:
    method: str
    path: str
    headers: dict  # lower-case names; no Authorization
    body: bytes
    status: int = 0
    authorized: bool = False


@dataclass
class Rule:
    """match(request) -> bool. action: "forward", "status", "garbage", "huge",
    "endless", "stall", "die", "die-after" (forwards, then dies without
    answering), "cut" and "cut-undeclared" (forwards, then sends half the
    answer and closes), "hook" (calls hook(request) and forwards), "rewrite"
    (forwards, then answer = rewrite(answer bytes))."""
    match: object
    action: str
    times: int = 1
    status: int = 500
    hook: object = None
    rewrite: object = None
    fired: int = 0

    def take(self, request):
        if self.fired >= self.times or not self.match(request):
            return False
        self.fired += 1
        return True


def method_is(*methods):
    return lambda r: r.method in methods


def put_of_existing(r):
    return r.method == "PUT" and "if-match" in r.headers


def put_of_new(r):
    return r.method == "PUT" and "if-none-match" in r.headers


class Proxy:
    def __init__(self, upstream_port, tls=None):
        self.upstream_port = upstream_port
        self.requests = []
        self.rules = []
        self.dead = False
        self.lock = threading.Lock()
        self.stop_stalls = threading.Event()
        proxy = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def __getattr__(self, name):
                if name.startswith("do_"):
                    return lambda: proxy._handle(self)
                raise AttributeError(name)

        class Server(http.server.ThreadingHTTPServer):
            daemon_threads = True
            allow_reuse_address = True

            def handle_error(self, request, client_address):
                pass  # a client that hangs up mid-answer is part of the cases

        self.server = Server(("127.0.0.1", 0), Handler)
        if tls:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(*tls)
            self.server.socket = context.wrap_socket(self.server.socket, server_side=True)
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, args=(0.05,), daemon=True)
        self.thread.start()

    def stop(self):
        self.stop_stalls.set()
        self.server.shutdown()
        self.server.server_close()
        self.thread.join(5)

    # what the tests use

    def add(self, match, action, **options):
        rule = Rule(match, action, **options)
        with self.lock:
            self.rules.append(rule)
        return rule

    def reset(self):
        with self.lock:
            self.requests = []
            self.rules = []
            self.dead = False

    def revive(self):
        with self.lock:
            self.rules = []
            self.dead = False

    def methods(self):
        with self.lock:
            return [r.method for r in self.requests]

    # handling

    def _rule_for(self, request):
        with self.lock:
            self.requests.append(request)
            if self.dead:
                return "dead"
            for rule in self.rules:
                if rule.take(request):
                    return rule
        return None

    def _handle(self, handler):
        length = int(handler.headers.get("Content-Length") or 0)
        body = handler.rfile.read(length) if length else b""
        headers = {k.lower(): v for k, v in handler.headers.items() if k.lower() != "authorization"}
        request = Request(handler.command, handler.path, headers, body,
                          authorized="Authorization" in handler.headers)
        rule = self._rule_for(request)
        if rule == "dead":
            return self._reset(handler)
        action = rule.action if rule else "forward"
        if action == "hook":
            rule.hook(request)
        if action in ("die", "dead"):
            with self.lock:
                self.dead = True
            return self._reset(handler)
        if action == "status":
            request.status = rule.status
            return self._answer(handler, rule.status, b"<html>server trouble</html>", "text/html")
        if action == "garbage":
            request.status = 207
            return self._answer(handler, 207, b"\x00\xffnot <xml at all &&& \x89PNG" * 50,
                                "application/xml; charset=utf-8")
        if action in ("huge", "endless"):
            request.status = 207
            return self._flood(handler, declared=action == "huge")
        if action == "stall":
            request.status = -1
            self.stop_stalls.wait(60)
            return self._reset(handler)
        status, answer_headers, answer = self._forward(handler, request)
        if action == "die-after":
            with self.lock:
                self.dead = True
            return self._reset(handler)
        if action in ("cut", "cut-undeclared"):
            request.status = status
            return self._cut(handler, status, answer_headers, answer, declared=action == "cut")
        if action == "rewrite":
            answer = self._rewrite(rule, answer, answer_headers)
        request.status = status
        self._answer(handler, status, answer, None, answer_headers)

    @staticmethod
    def _rewrite(rule, answer, headers):
        """Lets the rule change an answer, inside its gzip coding if it has one."""
        zipped = any(k.lower() == "content-encoding" and "gzip" in v.lower() for k, v in headers)
        if not zipped:
            return rule.rewrite(answer)
        return gzip.compress(rule.rewrite(gzip.decompress(answer)))

    def _forward(self, handler, request):
        upstream = http.client.HTTPConnection("127.0.0.1", self.upstream_port, timeout=60)
        try:
            out = {k: v for k, v in handler.headers.items() if k.lower() not in HOP_HEADERS}
            out["Host"] = f"127.0.0.1:{self.upstream_port}"
            out["Content-Length"] = str(len(request.body))
            upstream.request(handler.command, handler.path, body=request.body, headers=out)
            response = upstream.getresponse()
            answer = response.read()
            answer_headers = [(k, v) for k, v in response.getheaders() if k.lower() not in HOP_HEADERS]
            return response.status, answer_headers, answer
        finally:
            upstream.close()

    @staticmethod
    def _answer(handler, status, body, content_type, headers=()):
        try:
            handler.send_response(status)
            for name, value in headers:
                handler.send_header(name, value)
            if content_type:
                handler.send_header("Content-Type", content_type)
            handler.send_header("Content-Length", str(len(body)))
            handler.end_headers()
            handler.wfile.write(body)
            handler.wfile.flush()
        except OSError:
            handler.close_connection = True

    @staticmethod
    def _cut(handler, status, headers, answer, declared):
        """Half the answer, then the connection closes: with its full length
        announced, or with no length at all (the end of the answer unknowable
        but for its content)."""
        if any(k.lower() == "content-encoding" and "gzip" in v.lower() for k, v in headers):
            answer = gzip.decompress(answer)
        handler.close_connection = True
        try:
            handler.send_response(status)
            for name, value in headers:
                if name.lower() != "content-encoding":
                    handler.send_header(name, value)
            if declared:
                handler.send_header("Content-Length", str(len(answer)))
            handler.send_header("Connection", "close")
            handler.end_headers()
            handler.wfile.write(answer[:len(answer) // 2])
            handler.wfile.flush()
        except OSError:
            pass

    def _flood(self, handler, declared, total=1 << 30):
        """An answer of 1 GiB, with its length declared or without end."""
        chunk = (b"<d:response><d:href>/x</d:href></d:response>" * 1500)[:65536]
        handler.close_connection = True
        try:
            handler.send_response(207)
            handler.send_header("Content-Type", "application/xml; charset=utf-8")
            if declared:
                handler.send_header("Content-Length", str(total))
            handler.send_header("Connection", "close")
            handler.end_headers()
            handler.wfile.write(b'<?xml version="1.0"?><d:multistatus xmlns:d="DAV:">')
            sent = 0
            while sent < total and not self.stop_stalls.is_set():
                handler.wfile.write(chunk)
                sent += len(chunk)
        except OSError:
            pass

    @staticmethod
    def _reset(handler):
        """Drops the connection with a reset, as a server process that died."""
        handler.close_connection = True
        try:
            handler.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            handler.connection.close()
        except OSError:
            pass
