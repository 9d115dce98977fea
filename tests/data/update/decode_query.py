#!/usr/bin/python3
"""Decodes the query of an update lookup: every value is RC4 under the
update key, then standard Base64, sent unescaped. Prints one "key=value"
line per pair, in the order of the query. RC4 is worked out here on its own.

Usage: decode_query.py KEY QUERY   (QUERY: the text after "?", or a full URL)
"""
import base64
import sys


def rc4(key: bytes, data: bytes) -> bytes:
    state = list(range(256))
    j = 0
    for i in range(256):
        j = (j + state[i] + key[i % len(key)]) & 0xFF
        state[i], state[j] = state[j], state[i]
    out = bytearray()
    i = j = 0
    for byte in data:
        i = (i + 1) & 0xFF
        j = (j + state[i]) & 0xFF
        state[i], state[j] = state[j], state[i]
        out.append(byte ^ state[(state[i] + state[j]) & 0xFF])
    return bytes(out)


def decode(key: bytes, query: str):
    if "?" in query:
        query = query.split("?", 1)[1]
    pairs = []
    for part in query.split("&"):
        name, _, value = part.partition("=")
        pairs.append((name, rc4(key, base64.b64decode(value, validate=True)).decode("utf-8")))
    return pairs


if __name__ == "__main__":
    for name, value in decode(sys.argv[1].encode("ascii"), sys.argv[2]):
        print(f"{name}={value}")
