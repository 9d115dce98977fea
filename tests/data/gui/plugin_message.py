#!/usr/bin/env python3
"""Plug-in messages written and read independently of the program's own key
stream code: a field is a 2-byte key, a length (one byte up to 254, else FF
and 4 bytes), a type byte and the value; numbers big-endian without leading
zero bytes; the whole message is the record "KS".

plugin_message.py write NAME   prints the Base64 of the message NAME
plugin_message.py read HEX     prints, as JSON, the fields of a job message
                               given as hexadecimal text (the remote command's
                               payload)"""
import base64
import json
import struct
import sys

BOOL, INT, DOUBLE, STRING, RECORD, ARRAY, MESSAGE = 1, 2, 4, 5, 6, 7, 8


def field(key, kind, value):
    head = key.encode("latin-1") if isinstance(key, str) else struct.pack(">H", key)
    length = len(value)
    size = bytes([length]) if length < 255 else b"\xff" + struct.pack(">I", length)
    return head + size + bytes([kind]) + value


def integer(key, n):
    return field(key, INT, struct.pack(">i", n).lstrip(b"\x00") if n >= 0 else struct.pack(">i", n))


def double(key, x):
    return field(key, DOUBLE, struct.pack(">d", x).lstrip(b"\x00"))


def text(key, s):
    return field(key, STRING, s.encode("utf-8"))


def flag(key, b):
    return field(key, BOOL, b"\x01" if b else b"")


def record(key, *fields):
    return field(key, RECORD, b"".join(fields))


def message(*fields, version=1):
    header = field("ID", INT, b"JOB5") + integer(0xC0DE, version)
    return record("KS", header, *fields)


def session():
    return record(
        "JJ",
        text("SN", "PDFX-4 Ads"), flag("Di", False), text("Pv", "750"), text("SS", "S-17"),
        text("LN", "Layout 7"), text("TN", "Ticket 9"), text("DN", "Ad.indd"), integer("GI", 3),
        double("LH", 8.5), double("LV", 0.0), double("Lw", 595.25), double("Ld", 842.0),
        flag("SE", True), integer("NP", 4), integer("CP", -1), integer("LC", 2),
        text("TF", "/tmp/export folder"), text("FS", "relative/ad.pdf"), text("PI", ""),
        record("LX",
               integer("sS", 1), integer("sN", 2), text("sP", "A-"), integer("sF", ord("r")),
               integer("sS", 5), integer("sN", 2), text("sP", ""), integer("sF", ord("N"))),
        record("PR", integer("sS", 2), integer("sN", 3)))


MESSAGES = {
    "session": lambda: message(session()),
    # Windows-1252 strings: no version field.
    "old": lambda: record("KS", field("ID", INT, b"JOB5"),
                          record("JJ", text("SS", "x") [:-1] + b"\xe9", text("Pv", "740"))),
    "wrongkey": lambda: b"SK" + message(session())[2:],
    # The session record claims more bytes than the message holds.
    "truncated": lambda: message(session())[:-40],
    "notrecord": lambda: field("KS", STRING, b"hello"),
}


def parse(data, start, end, keyed=True):
    """The fields of a record as a list of (key, type, value bytes)."""
    out, at = [], start
    while at < end:
        key = None
        if keyed:
            key = data[at:at + 2].decode("latin-1")
            at += 2
        length = data[at]
        at += 1
        if length == 0xFF:
            length = struct.unpack(">I", data[at:at + 4])[0]
            at += 4
        kind = data[at]
        at += 1
        out.append((key, kind, data[at:at + length], at))
        at += length
    if at != end:
        raise ValueError("record length mismatch")
    return out


def number(kind, raw):
    if kind == INT:
        return struct.unpack(">i", raw.rjust(4, b"\x00"))[0]
    if kind == DOUBLE:
        return struct.unpack(">d", raw.rjust(8, b"\x00"))[0]
    if kind == BOOL:
        return raw != b"" and raw[0] != 0
    if kind == STRING:
        return raw.decode("utf-8")
    return None


def read(data):
    top = parse(data, 0, len(data))
    if len(top) != 1 or top[0][0] != "KS" or top[0][1] != RECORD:
        raise ValueError("not a KS record")
    _, _, body, offset = top[0]
    fields = parse(data, offset, offset + len(body))
    result = {"order": [k if k != "\xc0\xde" else "C0DE" for k, _, _, _ in fields]}
    for key, kind, raw, at in fields:
        if key == "ID":
            result["ID"] = raw.decode("latin-1")
        elif key == "\xc0\xde":
            result["C0DE"] = number(INT, raw)
        elif key == "JJ":
            jj = {}
            for k, t, r, a in parse(data, at, at + len(raw)):
                if t == RECORD:
                    jj[k] = [[kk, number(tt, rr)] for kk, tt, rr, _ in parse(data, a, a + len(r))]
                elif t == ARRAY:
                    jj[k] = [number(tt, rr) for _, tt, rr, _ in parse(data, a, a + len(r), False)]
                else:
                    jj[k] = number(t, r)
            result["JJ"] = jj
        else:
            result[key] = {"type": kind, "length": len(raw)}
    return result


def main(argv):
    if argv[1] == "write":
        sys.stdout.write(base64.b64encode(MESSAGES[argv[2]]()).decode("ascii"))
    elif argv[1] == "read":
        json.dump(read(bytes.fromhex(argv[2])), sys.stdout, sort_keys=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
