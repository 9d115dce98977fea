#!/usr/bin/env python3
# Writes a copy of an ICC profile whose header is damaged: the profile size
# no longer matches the file and the 'acsp' signature is overwritten, so no
# colour engine accepts it.
#   cut_damaged_header.py SOURCE.icc OUT.icc
import sys

data = bytearray(open(sys.argv[1], "rb").read())
data[0:4] = (len(data) + 4096).to_bytes(4, "big")
data[36:40] = b"XXXX"
open(sys.argv[2], "wb").write(bytes(data))
