#!/usr/bin/env python3
"""Writes monitor-profile fixtures: copies of Ghostscript's srgb.icc (whose
header date is all zero) with creation dates patched into bytes 24 to 35 of
the header, and damaged headers.

Usage: make_icc_dates.py OUT_DIR [SRGB_ICC]

  dated.icc      2026-03-01 10:00:00, six big-endian 16-bit numbers
  swapped.icc    the same date with the halves of each 32-bit word swapped
                 (month, year, hour, day, second, minute)
  clamped.icc    swapped halves with values out of range: month 13, year
                 2026, hour 25, day 32, second 61, minute 75
  feb30.icc      2025-02-30 12:00:00, a day past the month's end
  zero.icc       the profile as it is: no date
  short.icc      the first 100 bytes only
  noacsp.icc     dated, with the signature at byte 36 overwritten
"""
import os
import struct
import sys

out = sys.argv[1]
source = sys.argv[2] if len(sys.argv) > 2 else "/usr/share/color/icc/ghostscript/srgb.icc"
with open(source, "rb") as f:
    original = f.read()
if len(original) < 128 or original[36:40] != b"acsp":
    sys.exit(f"{source}: not an ICC profile")
if original[24:36] != bytes(12):
    sys.exit(f"{source}: expected a profile without a date")


def with_date(numbers, data=original):
    return data[:24] + struct.pack(">6H", *numbers) + data[36:]


files = {
    "dated.icc": with_date((2026, 3, 1, 10, 0, 0)),
    "swapped.icc": with_date((3, 2026, 10, 1, 0, 0)),
    "clamped.icc": with_date((13, 2026, 25, 32, 61, 75)),
    "feb30.icc": with_date((2025, 2, 30, 12, 0, 0)),
    "zero.icc": original,
    "short.icc": original[:100],
}
dated = files["dated.icc"]
files["noacsp.icc"] = dated[:36] + b"xxxx" + dated[40:]

os.makedirs(out, exist_ok=True)
for name, data in files.items():
    path = os.path.join(out, name)
    with open(path + ".tmp", "wb") as f:
        f.write(data)
    os.replace(path + ".tmp", path)
