#!/usr/bin/env python3
"""Reference seal server and publishing server for oesqx, and their admin
commands. See README.md."""
import argparse
import os
import signal
import sys
import threading

import envelope
import servers
import store as store_mod


def read_secret(path):
    """The shared secret: the first line of a file only its owner may read."""
    st = os.stat(path)
    if st.st_mode & 0o077:
        raise SystemExit("serve: %s must not be readable by others (chmod 600)" % path)
    with open(path, encoding="utf-8") as f:
        secret = f.readline().strip()
    if len(secret) < 16 or any(c in secret for c in "/?#%& "):
        raise SystemExit("serve: the secret in %s must be 16 or more characters without / ? # %% & or spaces" % path)
    return secret


def cmd_serve(args):
    secret = read_secret(args.secret_file) if args.secret_file else None
    store = store_mod.Store(args.db)
    table = envelope.load_table(args.table)
    charset = "gb2312" if args.ansi else "utf-8"
    running = servers.start(args.listen, args.seal_port, args.publish_port, store, table, charset, args.verbose,
                            secret, args.workers, args.deadline)
    seal_port = running[0].server_address[1]
    publish_port = running[1].server_address[1]
    path = "/SECRET" if secret else ""
    print("seal server:       http://%s:%d%s" % (args.listen, seal_port, path))
    print("publishing server: http://%s:%d%s/" % (args.listen, publish_port, path), flush=True)
    if args.port_file:
        tmp = args.port_file + ".new"
        with open(tmp, "w") as f:
            f.write("seal=%d\npublish=%d\n" % (seal_port, publish_port))
        os.replace(tmp, args.port_file)  # readers see the whole file or none
    stop = threading.Event()
    for sig in (signal.SIGINT, signal.SIGTERM):
        signal.signal(sig, lambda *_: stop.set())
    if args.parent_pid:
        threading.Thread(target=watch_parent, args=(args.parent_pid, stop), daemon=True).start()
    stop.wait()
    for s in running:
        s.shutdown()
        s.server_close()
    return 0


def watch_parent(pid, stop):
    """Stops the servers once process `pid` is gone (a test run that died)."""
    while not stop.wait(0.5):
        try:
            os.kill(pid, 0)
        except ProcessLookupError:
            stop.set()
        except PermissionError:
            pass


def cmd_add_seal(args):
    with open(args.file, "rb") as f:
        data = f.read()
    if not data:
        print("add-seal: %s is empty" % args.file, file=sys.stderr)
        return 1
    store_mod.Store(args.db).add_seal(args.id, args.name, data, args.holder)
    print("seal %s (%s, %d bytes) for %s" % (args.id, args.name, len(data), ", ".join(args.holder)))
    return 0


def cmd_set_status(args):
    if not store_mod.Store(args.db).set_status(args.id, store_mod.STATUS_NAMES[args.status]):
        print("set-status: no seal %s" % args.id, file=sys.stderr)
        return 1
    print("seal %s: %s" % (args.id, args.status))
    return 0


def cmd_logs(args):
    store = store_mod.Store(args.db)
    for row in store.logs():
        print("stamp   %s seal=%s key_sn=%s name=%s type=%s value=%s doc=%s" % row)
    for row in store.confirmations():
        print("confirm %s %s seal=%s code=%s status=%s" % row)
    return 0


def cmd_offline_records(args):
    for received, record in store_mod.Store(args.db).offline_records():
        print("%s %s" % (received, record))
    return 0


def main(argv=None):
    p = argparse.ArgumentParser(prog="sealadmin.py", description=__doc__)
    sub = p.add_subparsers(dest="command", required=True)

    s = sub.add_parser("serve", help="run the seal server and the publishing server")
    s.add_argument("--db", required=True, help="SQLite database (created on first start, mode 0600)")
    s.add_argument("--listen", "--host", dest="listen", default="127.0.0.1",
                   help="address to listen on (default 127.0.0.1: this machine only)")
    s.add_argument("--secret-file", help="require the secret in this file as the first path segment")
    s.add_argument("--workers", type=int, default=servers.WORKERS, help="requests served at once per server")
    s.add_argument("--deadline", type=float, default=servers.REQUEST_DEADLINE,
                   help="seconds a whole request may take")
    s.add_argument("--seal-port", type=int, default=8801, help="0 picks a free port")
    s.add_argument("--publish-port", type=int, default=8802, help="0 picks a free port")
    s.add_argument("--port-file", help="write the ports in use to this file")
    s.add_argument("--ansi", action="store_true", help="texts in GB2312 (clients with ANSI_MODE=1)")
    s.add_argument("--table", default=envelope.DEFAULT_TABLE, help="transport substitution table")
    s.add_argument("--verbose", action="store_true", help="log every request")
    s.add_argument("--parent-pid", type=int, help="stop when this process ends")
    s.set_defaults(run=cmd_serve)

    a = sub.add_parser("add-seal", help="register a seal for key holders")
    a.add_argument("--db", required=True)
    a.add_argument("--id", required=True, help="seal identifier")
    a.add_argument("--name", required=True, help="seal name")
    a.add_argument("--file", required=True, help="seal data file")
    a.add_argument("--holder", required=True, action="append",
                   help="certificate serial number or subject DN of a key holder (repeatable)")
    a.set_defaults(run=cmd_add_seal)

    t = sub.add_parser("set-status", help="set a seal's status on the publishing server")
    t.add_argument("--db", required=True)
    t.add_argument("--id", required=True)
    t.add_argument("--status", required=True, choices=sorted(store_mod.STATUS_NAMES))
    t.set_defaults(run=cmd_set_status)

    g = sub.add_parser("logs", help="stamping events and status confirmations")
    g.add_argument("--db", required=True)
    g.set_defaults(run=cmd_logs)

    o = sub.add_parser("offline-records", help="verification records sent without the online check")
    o.add_argument("--db", required=True)
    o.set_defaults(run=cmd_offline_records)

    args = p.parse_args(argv)
    # Identifiers and names travel unescaped in forms and seal lists.
    for flag in ("id", "name"):
        value = getattr(args, flag, None)
        if value and (any(c in value for c in "&=\r\n") or "V*+" in value):
            p.error("--%s must not contain '&', '=', 'V*+' or line breaks" % flag)
    return args.run(args)


if __name__ == "__main__":
    sys.exit(main())
