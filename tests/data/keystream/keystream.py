#!/usr/bin/env python3
"""Key streams written and read without the program's own code.

A field is a 2-byte key, a length (one byte 0 to 254, else FF and a 32-bit
length), a type byte and the value. Numbers are big-endian with their
leading zero bytes left out; records and arrays always take the long length.
The whole stream is the record "KS", whose first fields are the optional
tag "ID" and the version C0DE.

keystream.py write NAME    writes the stream NAME (see CASES) to stdout
keystream.py decode        reads a stream from stdin and prints it as JSON:
                           a record is a list of groups (objects key -> value,
                           with "_order", the keys as they came), an array a
                           list, a message {"message": length}
keystream.py names         prints the names of the streams, one a line"""
import json
import struct
import sys

BOOL, INT, DOUBLE, STRING, RECORD, ARRAY, MESSAGE = 1, 2, 4, 5, 6, 7, 8


def key_bytes(key):
    return struct.pack(">H", key) if isinstance(key, int) else key.encode("latin-1")


def length_bytes(n, long_form=False):
    if n < 255 and not long_form:
        return bytes([n])
    return b"\xff" + struct.pack(">I", n)


def field(key, kind, value, long_form=False):
    head = b"" if key is None else key_bytes(key)
    return head + length_bytes(len(value), long_form) + bytes([kind]) + value


def i32(key, n):
    raw = struct.pack(">i", n)
    return field(key, INT, raw if n < 0 else raw.lstrip(b"\x00"))


def f64(key, x):
    return field(key, DOUBLE, struct.pack(">d", x).lstrip(b"\x00"))


def text(key, s, encoding="utf-8"):
    return field(key, STRING, s.encode(encoding) if isinstance(s, str) else s)


def flag(key, b):
    return field(key, BOOL, b"\x01" if b else b"")


def record(key, *fields):
    return field(key, RECORD, b"".join(fields), True)


def array(key, *elements):
    return field(key, ARRAY, b"".join(elements), True)


def stream(*fields, tag="JOB5", version=1):
    header = b""
    if tag is not None:
        header += field("ID", INT, tag.encode("latin-1"))
    if version is not None:
        header += i32(0xC0DE, version)
    return record("KS", header, *fields)


def nested(levels):
    """Records RR inside "KS" so that the innermost is level `levels`."""
    inner = i32("AA", levels)
    for _ in range(levels - 1):
        inner = record("RR", inner)
    return stream(inner)


# ---- plug-in messages -----------------------------------------------------

def session(*extra, **values):
    fields = {
        "SN": text("SN", values.get("SN", "Default")), "Di": flag("Di", values.get("Di", True)),
        "Pv": text("Pv", values.get("Pv", "750")), "SS": text("SS", "S-1"),
        "LN": text("LN", values.get("LN", "Ad.indd")), "TN": text("TN", "T"),
        "DN": text("DN", "Ad.indd"), "GI": i32("GI", 1),
        "TF": text("TF", values.get("TF", "")), "PI": text("PI", values.get("PI", "")),
    }
    return record("JJ", *fields.values(), *extra)


def destination(**values):
    """One destination of the plug-in message, in the writer's key order."""
    order = [("CC", text, ""), ("RC", text, ""), ("R1", text, ""), ("NC", text, ""),
             ("N1", text, ""), ("SC", text, ""), ("S1", text, ""), ("St", i32, 0),
             ("CN", text, ""), ("Co", i32, 0), ("NS", text, ""), ("SX", f64, 0.0),
             ("SY", f64, 0.0), ("Bl", f64, 0.0), ("Br", f64, 0.0), ("Bt", f64, 0.0),
             ("Bb", f64, 0.0), ("Tr", f64, 0.0), ("Tl", f64, 0.0), ("Tt", f64, 0.0),
             ("Tb", f64, 0.0), ("ID", text, ""), ("AP", flag, False), ("Ex", flag, False),
             ("MK", text, ""), ("Ro", flag, False)]
    out = b"".join(make(k, values.get(k, default)) for k, make, default in order)
    if "UF" in values:
        out += record("UF", *[text("UP", up) + text("Uf", uf) + text("UT", ut) + text("UV", uv)
                              + flag("Ro", ro) for up, uf, ut, uv, ro in values["UF"]])
    return out


def groups(*entries):
    """entries: (grouping disabled, [destination bytes, ...])."""
    return record("GG", *[flag("GA", True) + flag("Gd", gd) + record("LL", *dests)
                          for gd, dests in entries])


def label_ranges(*counts):
    return record("LX", *[i32("sS", 1) + i32("sN", n) + text("sP", "") + i32("sF", ord("D"))
                          for n in counts])


CASES = {
    # The key-stream format itself.
    "header": lambda: stream(),
    "untagged": lambda: stream(tag=None),
    "scalars": lambda: stream(
        i32("I0", 0), i32("I1", -1), i32("I2", 256), i32("I3", 0x7FFFFFFF), flag("B0", False),
        flag("B1", True), f64("D0", 0.0), f64("D1", -2.5), f64("D2", 1.0),
        text("S4", "a" * 254), text("S5", "b" * 255), text("SU", "caf\u00e9")),
    "groups": lambda: stream(record("LL", i32("AA", 1), i32("BB", 10), i32("AA", 2),
                                    i32("BB", 20), i32("AA", 3))),
    "array": lambda: stream(array("AR", i32(None, 5), i32(None, -1), f64(None, 0.5),
                                  text(None, "x"))),
    "empty": lambda: stream(record("EE"), array("EA")),
    "levels10": lambda: nested(10),
    "levels11": lambda: nested(11),
    "version0": lambda: stream(text("SS", b"caf\xe9"), version=0),
    "noversion": lambda: stream(text("SS", b"caf\xe9"), version=None),
    "sk": lambda: b"SK" + stream()[2:],
    # A version of five bytes.
    "version5": lambda: record("KS", field(0xC0DE, INT, b"\x00\x00\x00\x00\x01")),
    # The file record claims more than the file holds.
    "pastfile": lambda: stream(text("SS", "x" * 40))[:-20],
    # A record claims more than its parent record holds.
    "pastrecord": lambda: stream(b"RR" + length_bytes(4000, True) + bytes([RECORD]) +
                                 i32("AA", 1)),
    # A string whose 32-bit length runs past what remains.
    "longstring": lambda: stream(b"SS" + length_bytes(0x7FFFFFF0, True) + bytes([STRING]) +
                                 b"abc"),
    "notrecord": lambda: field("KS", STRING, b"hello"),
    # ---- plug-in messages ----
    "msg-pv751": lambda: stream(session(Pv="751")),
    "msg-pv750": lambda: stream(session()),
    "msg-destinations": lambda: stream(session(), groups(
        (False, [destination(CC="DE", RC="P1", R1="Publisher", St=2, Bl=3.0, Br=3.0, Bt=5.0,
                             Bb=5.0, SX=100.0, SY=50.0, Co=2, ID="d1", Ex=True, Ro=True,
                             MK="k1", NS="1/4"),
                 destination(CC="FR", St=7, Bl=3.0, Br=4.0, Bt=5.0, Bb=5.0, Tr=1.0, Tl=2.0,
                             Tt=3.0, Tb=4.0)]),
        (True, [destination(CC="AT", NC="N1", N1="Paper", St=6,
                            UF=[("Job", "%s", "Job no.", "4711", True),
                                ("Empty", "", "Nothing", "", False),
                                ("", "", "No name", "x", False),
                                ("Job/No", "", "Slash", "x", False),
                                ("Why?", "", "Question", "x", False)]),
                destination(CC="CH", SC="S", S1="Sport")]))),
    "msg-hotfolder": lambda: stream(session(Di=False, LN=sys.argv[3] if len(sys.argv) > 3
                                            else "Ad.indd")),
    "msg-report": lambda: stream(session(PI=sys.argv[3] if len(sys.argv) > 3 else "")),
    "msg-labels": lambda: stream(session(label_ranges(4, 2, 10))),
}


# ---- reading ------------------------------------------------------------------

class Reader:
    def __init__(self, data):
        self.data = data
        self.version = 0

    def fields(self, start, end, keyed):
        at = start
        while at < end:
            key = None
            if keyed:
                key = self.data[at:at + 2]
                at += 2
            n = self.data[at]
            at += 1
            if n == 0xFF:
                n = struct.unpack(">I", self.data[at:at + 4])[0]
                at += 4
            kind = self.data[at]
            at += 1
            if at + n > end:
                raise ValueError("field runs past its record")
            yield key, kind, at, n
            at += n

    def value(self, kind, at, n):
        raw = self.data[at:at + n]
        if kind == INT:
            return struct.unpack(">i", raw.rjust(4, b"\x00"))[0]
        if kind == DOUBLE:
            return struct.unpack(">d", raw.rjust(8, b"\x00"))[0]
        if kind == BOOL:
            return raw != b"" and raw[0] != 0
        if kind == STRING:
            return raw.decode("utf-8" if self.version > 0 else "cp1252")
        if kind == RECORD:
            return self.record(at, at + n)
        if kind == ARRAY:
            return [self.value(k, a, m) for _, k, a, m in self.fields(at, at + n, False)]
        return {"message": n}

    def record(self, start, end):
        groups, group = [], {}
        for key, kind, at, n in self.fields(start, end, True):
            name = key.decode("latin-1") if key.isascii() and key.isalnum() else key.hex().upper()
            if name in group:
                groups.append(group)
                group = {}
            group.setdefault("_order", []).append(name)
            group[name] = self.value(kind, at, n)
        if group:
            groups.append(group)
        return groups

    def read(self):
        top = list(self.fields(0, len(self.data), True))
        if len(top) != 1 or top[0][0] != b"KS" or top[0][1] != RECORD:
            raise ValueError("not a key stream")
        _, _, at, n = top[0]
        for key, kind, a, m in self.fields(at, at + n, True):
            if key == b"\xc0\xde":
                self.version = self.value(INT, a, m)
        return self.record(at, at + n)


def main(argv):
    if argv[1] == "write":
        sys.stdout.buffer.write(CASES[argv[2]]())
    elif argv[1] == "decode":
        json.dump(Reader(sys.stdin.buffer.read()).read(), sys.stdout, sort_keys=True)
    elif argv[1] == "names":
        print("\n".join(CASES))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
