#!/usr/bin/env python3
"""Independent writer and reader of the job transaction log's files.

The tests run it beside the program's own code and compare the files byte
for byte. It knows the formats only from their description, with its own
XOR chain:

  write TABLE DATA ROAMING   applies the jobs of the JSON job table in order
                             to ".TransactionLog", "TS Checked Jobs.txt"
                             (in DATA) and "VAV Preferences" (in ROAMING)
  packet OUT LOG...          the XML upload packet of the records of the
                             logs in order; prints {"records", "goodEnd",
                             "size"} of the last log as JSON
  records LOG                the header and the unscrambled record texts as
                             JSON

Job table: {"key": text, "jobs": [job...]}. A job is either
{"action": "removeLog"} or
  {"user": {"userID", "countryCode", "trackUploads", "trackDiscards",
            "syncTime"},
   "time": epoch seconds (local-time fields come from this process's zone),
   "discarded": bool, "outputName": text, "cnme": text,
   "ticket": null or {"operator": text, "trim": [w, h], "bleed": [w, h],
                      "firstStyle": text, "destinations": [dest...]}}
with dest fields publisher, publication (lists of texts), section, style,
namedSize, identifier, country (texts), width, depth (numbers), columns
(int); a missing field is empty or 0.
"""

import calendar
import json
import math
import os
import re
import struct
import sys
import time

VERSION_TEXT = "5.7.0(770)/PC"
KEPT = set("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 '(),-._")
STYLES = ["mono", "spot", "process", "spot_as_process", "hifi", "multispot"]
MAX_RECORD = 1 << 20


def xor_chain(data, key, scramble):
    """Keyed chain: out = previous ^ byte ^ key[i % len]; the plain byte
    becomes previous, in both directions."""
    out = bytearray(len(data))
    previous = 0
    k = key.encode("utf-8")
    for i, b in enumerate(data):
        kb = k[i % len(k)] if k else 0
        o = previous ^ b ^ kb
        out[i] = o
        previous = b if scramble else o
    return bytes(out)


def escape(text):
    units = text.encode("utf-16-le")
    out = []
    for i in range(0, len(units), 2):
        u = units[i] | (units[i + 1] << 8)
        if u < 0x80 and chr(u) in KEPT:
            out.append(chr(u))
        elif u <= 0xFF:
            out.append("&#x%02X;" % u)
        else:
            out.append("&#x%04X;" % u)
    return "".join(out)


def number(value):
    text = "%.2f" % value
    if float(text) == 0:
        return "0"
    text = text.rstrip("0")
    return text[:-1] if text.endswith(".") else text


def item(code, value):
    return "<q%s>%s</q%s>" % (code, value, code)


def local_fields(epoch):
    t = time.localtime(epoch)
    return t, t.tm_gmtoff // 60


def digits14(t):
    return "%04d%02d%02d%02d%02d%02d" % (t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min,
                                         t.tm_sec)


def iso_with_zone(epoch):
    t, offset = local_fields(epoch)
    zone = "Z"
    if offset != 0:
        m = abs(offset)
        zone = "%s%02d:%02d" % ("+" if offset > 0 else "-", m // 60, m % 60)
    return "%04d-%02d-%02dT%02d:%02d:%02d%s" % (t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour,
                                                 t.tm_min, t.tm_sec, zone)


def sync_date(text):
    """A time without zone is UTC; the result is the local 14 digits."""
    m = re.fullmatch(r"(\d{4})-(\d\d)-(\d\d)[T ](\d\d):(\d\d):(\d\d)(Z|[+-]\d\d:\d\d)?", text or "")
    if not m:
        return ""
    y, mo, d, h, mi, s = (int(g) for g in m.groups()[:6])
    epoch = calendar.timegm((y, mo, d, h, mi, s, 0, 0, 0))
    zone = m.group(7)
    if zone and zone != "Z":
        sign = 1 if zone[0] == "+" else -1
        epoch -= sign * (int(zone[1:3]) * 3600 + int(zone[4:6]) * 60)
    return "to_date('%s','yyyymmddhh24miss')" % digits14(time.localtime(epoch))


def val(dest, name, index=0):
    v = dest.get(name)
    if isinstance(v, list):
        return v[index] if index < len(v) else ""
    if v is None:
        return ""
    return v if index == 0 else ""


def items_of(job, dest):
    user = job["user"]
    ticket = job.get("ticket") or {}
    trim = ticket.get("trim", [0, 0])
    bleed = ticket.get("bleed", trim)
    t, _ = local_fields(job["time"])
    return [
        item("USER", escape(user.get("userID", ""))),
        item("TSVR", escape(VERSION_TEXT)),
        item("VERS", "5"),
        item("FNAM", escape(job.get("outputName", ""))),
        item("STYL", str(STYLES.index(val(dest, "style")) + 1 if val(dest, "style") in STYLES
                         else 0)),
        item("FORM", "21"),
        item("AWID", number(abs(trim[0]))),
        item("ADEP", number(abs(trim[1]))),
        item("BLEW", number(abs(bleed[0]))),
        item("BLED", number(abs(bleed[1]))),
        item("MVIM", "0"),
        item("TLPI", "72"),
        item("PUBC", escape(val(dest, "publication", 0))),
        item("PUBN", escape(val(dest, "publication", 1))),
        item("SECC", escape(val(dest, "section"))),
        item("BWID", number(dest.get("width", 0))),
        item("BCOL", str(int(dest.get("columns", 0)))),
        item("BDEP", number(dest.get("depth", 0))),
        item("SIZN", escape(val(dest, "namedSize"))),
        item("ARTS", escape(ticket.get("operator", ""))),
        item("TDAT", escape("to_date('%s','yyyymmddhh24miss')" % digits14(t))),
        item("DISC", "1" if job.get("discarded") else "0"),
        item("PGES", "1"),
        item("KUQ0", escape(val(dest, "identifier"))),
        item("TDBD", escape(sync_date(user.get("syncTime", "")))),
        item("CNME", escape(job.get("cnme", ""))),
        item("VNME", ""),
        item("DOCC", escape(val(dest, "country"))),
        item("USRC", escape(user.get("countryCode", ""))),
        item("PSHC", escape(val(dest, "publisher", 0))),
        item("NSP1", escape(val(dest, "publisher", 1))),
        item("VERP", ""),
    ]


def record_text(items, n):
    text = "<job>" + item("BUMP", str(n))
    for i, it in enumerate(items):
        text += it
        if i % 4 == 3:
            text += "\n"
    return (text + "</job>\n").encode("utf-8")


def plain(value):
    return value.replace("\t", " ").replace("\r", " ").replace("\n", " ")


def g6(value):
    return "%g" % value


def checked_line(job, dest):
    ticket = job["ticket"]
    trim = ticket.get("trim", [0, 0])
    fields = [
        iso_with_zone(job["time"]), job.get("outputName", ""),
        val(dest, "publisher", 1), val(dest, "publisher", 0),
        val(dest, "publication", 1), val(dest, "publication", 0),
        val(dest, "section"), ticket.get("firstStyle", ""), "21",
        g6(abs(trim[0])), g6(abs(trim[1])), str(int(dest.get("columns", 0))),
        val(dest, "namedSize"), "1", ticket.get("operator", ""), val(dest, "country"),
        "1" if job.get("discarded") else "0", val(dest, "identifier"),
    ]
    return "".join(plain(f) + "\t" for f in fields) + "\n"


def stored_name(user_id):
    raw = user_id.encode("utf-8").split(b"\0")[0]
    return raw[:63]


def counter_open(path, user_id):
    name = stored_name(user_id)
    data = open(path, "rb").read() if os.path.exists(path) else b""
    pos = 0
    while pos + 68 <= len(data):
        rec = data[pos:pos + 68]
        if rec[:64].split(b"\0")[0] == name:
            return pos, struct.unpack("<i", rec[64:68])[0]
        pos += 68
    return pos, 0


def counter_store(path, user_id, pos, value):
    name = stored_name(user_id)
    data = bytearray(open(path, "rb").read() if os.path.exists(path) else b"")
    rec = name + b"\0" * (64 - len(name)) + struct.pack("<i", value)
    data[pos:pos + 68] = rec
    open(path, "wb").write(bytes(data))


def move_aside(path):
    for i in range(1000):
        target = path + ".xml" if i == 0 else "%s.%d.xml" % (path, i)
        if not os.path.lexists(target):
            os.rename(path, target)
            return


def append_records(log, texts, counter, key):
    data = open(log, "rb").read() if os.path.exists(log) else b""
    nxt = 0
    if data[:4] == b"<?xm":
        move_aside(log)
        data = b""
    elif len(data) >= 4:
        nxt = struct.unpack(">I", data[:4])[0]
    body = bytearray(data[4:])
    n = max(nxt, max(counter, 0))
    for text_of in texts:
        text = text_of(n)
        body += struct.pack(">I", len(text)) + xor_chain(text, key, True)
        n += 1
    open(log, "wb").write(struct.pack(">I", n) + bytes(body))
    return n


def run_write(table_path, data_dir, roaming_dir):
    table = json.load(open(table_path, encoding="utf-8"))
    key = table["key"]
    log = os.path.join(data_dir, ".TransactionLog")
    text_log = os.path.join(data_dir, "TS Checked Jobs.txt")
    counters = os.path.join(roaming_dir, "VAV Preferences")
    for job in table["jobs"]:
        if job.get("action") == "removeLog":
            os.remove(log)
            continue
        ticket = job.get("ticket")
        dests = (ticket or {}).get("destinations") or [{}]
        if ticket is not None:
            with open(text_log, "ab") as out:
                for dest in dests:
                    out.write(checked_line(job, dest).encode("utf-8"))
        user = job["user"]
        track = user.get("trackDiscards") if job.get("discarded") else user.get("trackUploads")
        if not track:
            continue
        pos, counter = counter_open(counters, user.get("userID", ""))
        texts = [lambda n, d=d: record_text(items_of(job, d), n) for d in dests]
        counter = append_records(log, texts, counter, key)
        counter_store(counters, user.get("userID", ""), pos, counter)


def read_records(path, key):
    data = open(path, "rb").read()
    if data[:4] == b"<?xm":
        return data, [], 0
    pos = min(4, len(data))
    texts = []
    while len(data) - pos >= 4:
        length = struct.unpack(">I", data[pos:pos + 4])[0]
        if length > MAX_RECORD or length > len(data) - pos - 4:
            break
        texts.append(xor_chain(data[pos + 4:pos + 4 + length], key, False))
        pos += 4 + length
    return data, texts, pos


def main():
    command = sys.argv[1]
    key = os.environ.get("TXLOG_KEY", "TessarinTxLog")
    if command == "write":
        run_write(sys.argv[2], sys.argv[3], sys.argv[4])
    elif command == "packet":
        out = b'<?xml version="1.0"?><data>'
        info = {}
        for log in sys.argv[3:]:
            data, texts, end = read_records(log, key)
            out += b"".join(texts)
            info = {"records": len(texts), "goodEnd": end, "size": len(data)}
        out += b"</data>"
        open(sys.argv[2], "wb").write(out)
        print(json.dumps(info))
    elif command == "records":
        data, texts, end = read_records(sys.argv[2], key)
        header = struct.unpack(">I", data[:4])[0] if len(data) >= 4 else None
        print(json.dumps({"header": header, "records": [t.decode("utf-8") for t in texts]}))
    else:
        sys.exit("unknown command " + command)


if __name__ == "__main__":
    main()
