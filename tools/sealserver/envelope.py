"""The encoded envelope of the seal server link, server side.

A request body "ENCPAR=" n "||" Base64(form) and a reply "ENCRET=" m "--"
Base64(reply), everything after the "=" passed through the transport
substitution of net/transport_table.txt (the library's own table).
"""
import base64
import os

_HERE = os.path.dirname(os.path.abspath(__file__))
# Installed, the table lies beside these scripts; in the source tree it is
# the library's own file.
_INSTALLED_TABLE = os.path.join(_HERE, "transport_table.txt")
DEFAULT_TABLE = (_INSTALLED_TABLE if os.path.exists(_INSTALLED_TABLE)
                 else os.path.join(_HERE, "..", "..", "net", "transport_table.txt"))


def load_table(path=DEFAULT_TABLE):
    """Reads the "from" and "to" lines into a str.translate table."""
    lines = {}
    with open(path, encoding="ascii") as f:
        for line in f:
            parts = line.split()
            if len(parts) == 2 and parts[0] in ("from", "to"):
                lines[parts[0]] = parts[1]
    if len(lines.get("from", "")) != len(lines.get("to", "x")) or not lines["from"]:
        raise ValueError("%s: needs a 'from' and a 'to' line of the same length" % path)
    return str.maketrans(lines["from"], lines["to"])


def reply_number(n):
    return n // 7 + 1129


def open_request(body, table):
    """Returns (form bytes, n) for an enveloped body, or (body, None)."""
    if not body.startswith(b"ENCPAR="):
        return body, None
    text = body[7:].decode("ascii", "replace").translate(table)
    number, sep, b64 = text.partition("||")
    if not sep or not number.isdigit():
        raise ValueError("malformed envelope")
    return base64.b64decode(b64 + "=" * (-len(b64) % 4)), int(number)


def seal_reply(reply, n, table, number=None):
    """The reply in the envelope for request number n (or an explicit one)."""
    m = reply_number(n) if number is None else number
    inner = "%d--%s" % (m, base64.b64encode(reply).decode("ascii"))
    return b"ENCRET=" + inner.translate(table).encode("ascii")
