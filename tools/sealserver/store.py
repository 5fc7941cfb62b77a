"""The SQLite store of the reference servers: seals and who may use them,
seal status, stamping logs, confirmations and offline verification records.
The database file is created with its tables on first use."""
import contextlib
import datetime
import hashlib
import sqlite3

STATUS_NAMES = {"valid": 1, "stopped": 0, "revoked": 2, "cert-invalid": 3}

SCHEMA = """
CREATE TABLE IF NOT EXISTS seals (
  seal_id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  data BLOB NOT NULL,
  status INTEGER NOT NULL DEFAULT 1,
  added TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS seal_holders (
  seal_id TEXT NOT NULL REFERENCES seals(seal_id) ON DELETE CASCADE,
  holder TEXT NOT NULL,
  PRIMARY KEY (seal_id, holder));
CREATE TABLE IF NOT EXISTS seal_log (
  id INTEGER PRIMARY KEY,
  received TEXT NOT NULL,
  seal_id TEXT, key_sn TEXT, key_dn TEXT, key_name TEXT, key_issuer TEXT,
  log_type TEXT, log_value TEXT, doc_id TEXT, client_system TEXT);
CREATE TABLE IF NOT EXISTS confirmations (
  id INTEGER PRIMARY KEY,
  received TEXT NOT NULL,
  kind TEXT NOT NULL,
  seal_id TEXT, token TEXT, oes_time TEXT, oes_code TEXT, status INTEGER);
CREATE TABLE IF NOT EXISTS offline_records (
  id INTEGER PRIMARY KEY,
  received TEXT NOT NULL,
  record TEXT NOT NULL);
"""


def holder_key(text):
    """A key holder as stored and matched: a certificate serial number in
    upper case without spaces or colons, whatever the spacing and letter
    case it was written with ("5f3a 09c1", "5F:3A:09:C1"); a DN as it is."""
    text = (text or "").strip()
    compact = "".join(c for c in text if c not in " :\t")
    if compact and all(c in "0123456789abcdefABCDEF" for c in compact):
        return compact.upper()
    return text


def now():
    return datetime.datetime.now().isoformat(timespec="seconds")


class Store:
    """One connection per call, so that server threads never share one."""

    def __init__(self, path):
        self.path = path
        with self._tx() as db:
            db.executescript(SCHEMA)

    def _connect(self):
        db = sqlite3.connect(self.path, timeout=10)
        db.execute("PRAGMA foreign_keys = ON")
        db.create_function("holder_key", 1, holder_key, deterministic=True)
        return db

    @contextlib.contextmanager
    def _tx(self):
        """A fresh connection, one transaction (committed unless an error
        escapes), closed afterwards."""
        db = self._connect()
        try:
            with db:
                yield db
        finally:
            db.close()

    def _run(self, sql, args=()):
        with self._tx() as db:
            return db.execute(sql, args).fetchall()

    # Seals
    def add_seal(self, seal_id, name, data, holders):
        with self._tx() as db:
            db.execute("INSERT INTO seals (seal_id, name, data, added) VALUES (?, ?, ?, ?) "
                       "ON CONFLICT(seal_id) DO UPDATE SET name = excluded.name, data = excluded.data",
                       (seal_id, name, data, now()))
            db.executemany("INSERT OR IGNORE INTO seal_holders VALUES (?, ?)",
                           [(seal_id, holder_key(h)) for h in holders])

    def set_status(self, seal_id, status):
        with self._tx() as db:
            return db.execute("UPDATE seals SET status = ? WHERE seal_id = ?", (status, seal_id)).rowcount == 1

    def seals_of(self, holders):
        """(seal_id, name) of the seals any of the holder texts may use."""
        holders = [holder_key(h) for h in holders if h]
        if not holders:
            return []
        marks = ",".join("?" * len(holders))
        return self._run("SELECT DISTINCT s.seal_id, s.name FROM seals s JOIN seal_holders h USING (seal_id) "
                         "WHERE holder_key(h.holder) IN (%s) ORDER BY s.seal_id" % marks, holders)

    def seal_data(self, seal_id, holders):
        holders = [holder_key(h) for h in holders if h]
        if not holders:
            return None
        marks = ",".join("?" * len(holders))
        rows = self._run("SELECT s.data FROM seals s JOIN seal_holders h USING (seal_id) "
                         "WHERE s.seal_id = ? AND holder_key(h.holder) IN (%s)" % marks, [seal_id] + holders)
        return rows[0][0] if rows else None

    def seal_status(self, seal_id):
        """(status, SHA-1 of the seal data) or None for an unknown seal."""
        rows = self._run("SELECT status, data FROM seals WHERE seal_id = ?", (seal_id,))
        if not rows:
            return None
        return rows[0][0], hashlib.sha1(rows[0][1]).digest()

    # Records
    def log_event(self, form):
        keys = ("SEAL_ID", "KEY_SN", "KEY_DN", "KEY_NAME", "KEY_ISSUER", "LOG_TYPE", "LOG_VALUE", "DOC_ID",
                "CLIENT_SYSTEM")
        self._run("INSERT INTO seal_log (received, seal_id, key_sn, key_dn, key_name, key_issuer, log_type, "
                  "log_value, doc_id, client_system) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                  [now()] + [form.get(k) for k in keys])

    def log_confirmation(self, kind, form, status):
        self._run("INSERT INTO confirmations (received, kind, seal_id, token, oes_time, oes_code, status) "
                  "VALUES (?, ?, ?, ?, ?, ?, ?)",
                  (now(), kind, form.get("OESSealId"), form.get("OESToken"), form.get("OESTime"),
                   form.get("OESCode"), status))

    def add_offline(self, records):
        with self._tx() as db:
            db.executemany("INSERT INTO offline_records (received, record) VALUES (?, ?)",
                           [(now(), record) for record in records])

    def logs(self):
        return self._run("SELECT received, seal_id, key_sn, key_name, log_type, log_value, doc_id "
                         "FROM seal_log ORDER BY id")

    def confirmations(self):
        return self._run("SELECT received, kind, seal_id, oes_code, status FROM confirmations ORDER BY id")

    def offline_records(self):
        return self._run("SELECT received, record FROM offline_records ORDER BY id")
