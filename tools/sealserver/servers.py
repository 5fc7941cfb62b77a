"""The seal server and the publishing server: plain HTTP, one request per
connection, replies framed "DataBegin::0::" data "::DataEnd" (success) or
"DataBegin::" code "::" message "::DataEnd" (failure with a message).

Each server accepts connections into a bounded queue served by a fixed pool
of worker threads, and gives every request a deadline from the moment a
worker takes it to the reply: a client that sends slowly is cut off then,
however it paces its bytes."""
import base64
import datetime
import hmac
import http.server
import queue
import socket
import threading
import time
import urllib.parse

import envelope

MAX_BODY = 1 << 20            # larger requests are refused
SEAL_LIST_SEPARATOR = "V*+"
BACKLOG = 512                 # connections the kernel holds before they are accepted
QUEUE = 512                   # accepted connections waiting for a worker
WORKERS = 16                  # requests served at once
REQUEST_DEADLINE = 10.0       # seconds for a whole request

# Fields whose values come from a document or a page: the client escapes
# ";", "|", "&", "=", CR, LF and "%" in them as %XX.
OUTSIDE_FIELDS = {"S_ID", "SEAL_ID", "DOC_ID", "OESSealId", "OESTime", "classification", "classifiedTime",
                  "classificationPeriod"}


def ok(data):
    return b"DataBegin::0::" + data + b"::DataEnd"


def failure(code, message, charset):
    return ("DataBegin::%d::%s::DataEnd" % (code, message)).encode(charset, "replace")


def parse_form(body, charset):
    """name=value pairs joined by "&", not percent-encoded (Base64 keeps "+");
    the values of OUTSIDE_FIELDS are unescaped."""
    form = {}
    for pair in body.decode(charset, "replace").split("&"):
        name, sep, value = pair.partition("=")
        if sep:
            if name in OUTSIDE_FIELDS:
                value = urllib.parse.unquote(value, encoding=charset, errors="replace")
            form.setdefault(name, value)
    return form


def secret_path(path, secret):
    """The request path without its leading secret segment, or None when the
    segment is not the secret."""
    segment, sep, rest = path.lstrip("/").partition("/")
    if not hmac.compare_digest(segment.encode("utf-8", "replace"), secret.encode("utf-8")):
        return None
    return "/" + rest


class Handler(http.server.BaseHTTPRequestHandler):
    """Shared framing: reads the body, opens an envelope, seals the reply the
    way the request came."""
    protocol_version = "HTTP/1.0"  # one request per connection, then close
    server_version = "oesqx-ref/1"

    def setup(self):
        self.timeout = self.server.deadline
        super().setup()

    def log_message(self, fmt, *args):
        if self.server.verbose:
            super().log_message(fmt, *args)

    def authorised(self):
        """With a shared secret, the path must begin with it; it is then
        taken off the path."""
        if self.server.secret is None:
            return True
        rest = secret_path(self.path, self.server.secret)
        if rest is None:
            self.send_reply(failure(4, "未授权的请求", self.server.charset), status=403)
            return False
        self.path = rest
        return True

    def do_GET(self):
        if self.authorised():
            self.send_reply(failure(1, "请求为空", self.server.charset))

    def do_POST(self):
        if not self.authorised():
            return
        try:
            length = int(self.headers.get("Content-Length", "0"))
        except ValueError:
            length = -1
        if length < 0 or length > MAX_BODY:
            self.send_error(413)
            return
        body = self.rfile.read(length)
        try:
            form_bytes, number = envelope.open_request(body, self.server.table)
        except ValueError:
            self.send_reply(failure(1, "请求格式错误", self.server.charset))
            return
        reply = self.answer(form_bytes)
        if number is not None:
            reply = envelope.seal_reply(reply, number, self.server.table)
        self.send_reply(reply)

    def send_reply(self, reply, status=200):
        self.send_response(status)
        self.send_header("Content-Type", "text/plain; charset=%s" % self.server.charset)
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    def answer(self, body):
        raise NotImplementedError


class SealHandler(Handler):
    def answer(self, body):
        cs = self.server.charset
        form = parse_form(body, cs)
        holders = [form.get("KEY_SN", ""), form.get("KEY_DN", "")]
        store = self.server.store
        path = self.path.rstrip("/")
        if path.endswith("/GetSealList"):
            items = "".join("%s\r\n%s%s" % (sid, name, SEAL_LIST_SEPARATOR) for sid, name in store.seals_of(holders))
            return ok(items.encode(cs, "replace"))
        if path.endswith("/GetCurSeal"):
            data = store.seal_data(form.get("S_ID", ""), holders)
            if data is None:
                return failure(2, "未找到该印章", cs)
            return ok(base64.b64encode(data))
        if path.endswith("/SealLog"):
            store.log_event(form)
            return ok(b"OK")
        return failure(1, "未知的请求", cs)


class PublishHandler(Handler):
    def answer(self, body):
        cs = self.server.charset
        store = self.server.store
        if body.startswith(b"OESOffline="):
            text = body[len(b"OESOffline="):].decode(cs, "replace")
            store.add_offline([r + "||" for r in text.split("||") if r])
            return ok(b"OK")
        form = parse_form(body, cs)
        kind = "verify" if "OESCode" in form else "sign"
        seal_id = form.get("OESSealId", "")
        found = store.seal_status(seal_id)
        if found is None:
            store.log_confirmation(kind, form, None)
            return failure(3, "印章未在发布服务器登记", cs)
        status, digest = found
        store.log_confirmation(kind, form, status)
        record = "%s;%d" % (base64.b64encode(digest).decode("ascii"), status)
        if status == 1:
            when = datetime.datetime.now(datetime.timezone.utc).strftime("%Y%m%d%H%M%S")
            record += ";%s;%s" % (when, form.get("OESToken", ""))
        tail = base64.b64encode(("%s;%d" % (seal_id, status)).encode(cs, "replace")).decode("ascii")
        return ok((record + "::" + tail).encode(cs, "replace"))


class Deadlines:
    """Cuts off the connections whose request has run past its deadline: one
    thread for the whole server, whatever the number of connections."""

    def __init__(self):
        self._lock = threading.Lock()
        self._due = {}
        self._stop = threading.Event()
        threading.Thread(target=self._watch, daemon=True).start()

    def arm(self, sock, deadline):
        with self._lock:
            self._due[sock] = deadline

    def disarm(self, sock):
        with self._lock:
            self._due.pop(sock, None)

    def stop(self):
        self._stop.set()

    def _watch(self):
        while not self._stop.wait(0.2):
            now = time.monotonic()
            with self._lock:
                late = [s for s, due in self._due.items() if due <= now]
                for s in late:
                    del self._due[s]
            for s in late:
                try:
                    s.shutdown(socket.SHUT_RDWR)  # the worker's blocked read returns at once
                except OSError:
                    pass


class Server(http.server.HTTPServer):
    request_queue_size = BACKLOG

    def __init__(self, address, handler, store, table, charset, verbose, secret=None, workers=WORKERS,
                 deadline=REQUEST_DEADLINE):
        super().__init__(address, handler)
        self.store = store
        self.table = table
        self.charset = charset
        self.verbose = verbose
        self.secret = secret
        self.deadline = deadline
        self.pending = queue.Queue(maxsize=QUEUE)
        self.deadlines = Deadlines()
        self.workers = [threading.Thread(target=self._work, daemon=True) for _ in range(workers)]
        for w in self.workers:
            w.start()

    def handle_error(self, request, client_address):
        """A client that went away or was cut off is no news; other errors
        are told with --verbose."""
        if self.verbose:
            super().handle_error(request, client_address)

    def process_request(self, request, client_address):
        """Hands the connection to the pool; with every worker busy and the
        queue full, the accept loop waits and the kernel's backlog holds the
        next clients."""
        self.pending.put((request, client_address))

    def _work(self):
        while True:
            item = self.pending.get()
            if item is None:
                return
            request, client_address = item
            self.deadlines.arm(request, time.monotonic() + self.deadline)
            try:
                self.finish_request(request, client_address)
            except Exception:
                self.handle_error(request, client_address)
            finally:
                self.deadlines.disarm(request)
                self.shutdown_request(request)

    def server_close(self):
        super().server_close()
        self.deadlines.stop()
        for _ in self.workers:
            try:
                self.pending.put_nowait(None)
            except queue.Full:
                break


def start(host, seal_port, publish_port, store, table, charset="utf-8", verbose=False, secret=None,
          workers=WORKERS, deadline=REQUEST_DEADLINE):
    """Starts both servers on threads; returns them (stop with shutdown())."""
    servers = [Server((host, seal_port), SealHandler, store, table, charset, verbose, secret, workers, deadline),
               Server((host, publish_port), PublishHandler, store, table, charset, verbose, secret, workers,
                      deadline)]
    for s in servers:
        threading.Thread(target=s.serve_forever, daemon=True).start()
    return servers
