#!/usr/bin/python3
"""Prints the letter form of a settings-lock password, worked out on its own
from the rule: a carry c = 0; each byte p gives c = c ^ p ^ key[i % 11],
written as two letters of the sixteen-letter alphabet, high half first.

Usage: scramble.py PASSWORD
"""
import sys

KEY = b"Tq4#Lm9vRz2"
LETTERS = "ABCDEFGHIJKLMNOP"


def scramble(password: bytes) -> str:
    carry = 0
    out = []
    for i, p in enumerate(password):
        carry ^= p ^ KEY[i % len(KEY)]
        out.append(LETTERS[carry >> 4] + LETTERS[carry & 15])
    return "".join(out)


if __name__ == "__main__":
    print(scramble(sys.argv[1].encode("utf-8")))
