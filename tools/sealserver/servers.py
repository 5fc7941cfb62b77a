"""The seal server and the publishing server: plain HTTP, one request per
connection, replies framed "DataBegin::0::" data "::DataEnd" (success) or
"DataBegin::" code "::" message "::DataEnd" (failure with a message)."""
import base64
import datetime
import http.server
import threading

import envelope

MAX_BODY = 1 << 20            # larger requests are refused
SEAL_LIST_SEPARATOR = "V*+"


def ok(data):
    return b"DataBegin::0::" + data + b"::DataEnd"


def failure(code, message, charset):
    return ("DataBegin::%d::%s::DataEnd" % (code, message)).encode(charset, "replace")


def parse_form(body, charset):
    """name=value pairs joined by "&", not percent-encoded (Base64 keeps "+")."""
    form = {}
    for pair in body.decode(charset, "replace").split("&"):
        name, sep, value = pair.partition("=")
        if sep:
            form.setdefault(name, value)
    return form


class Handler(http.server.BaseHTTPRequestHandler):
    """Shared framing: reads the body, opens an envelope, seals the reply the
    way the request came."""
    protocol_version = "HTTP/1.0"  # one request per connection, then close
    timeout = 30                   # a client that stalls is dropped
    server_version = "oesqx-ref/1"

    def log_message(self, fmt, *args):
        if self.server.verbose:
            super().log_message(fmt, *args)

    def do_GET(self):
        self.send_reply(failure(1, "请求为空", self.server.charset))

    def do_POST(self):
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

    def send_reply(self, reply):
        self.send_response(200)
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


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, address, handler, store, table, charset, verbose):
        super().__init__(address, handler)
        self.store = store
        self.table = table
        self.charset = charset
        self.verbose = verbose


def start(host, seal_port, publish_port, store, table, charset="utf-8", verbose=False):
    """Starts both servers on threads; returns them (stop with shutdown())."""
    servers = [Server((host, seal_port), SealHandler, store, table, charset, verbose),
               Server((host, publish_port), PublishHandler, store, table, charset, verbose)]
    for s in servers:
        threading.Thread(target=s.serve_forever, daemon=True).start()
    return servers
