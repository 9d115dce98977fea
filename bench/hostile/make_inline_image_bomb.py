#!/usr/bin/env python3
# n: 256
# what: a page with one 64 x 64 gray inline image whose Flate data inflates to N MiB
# beside: mutool draw -o {out}/page.png {pdf}
"""Writes a one-page PDF whose content paints one inline image, with the
abbreviated keys (/W /H /BPC /CS /G /F /Fl), of 64 x 64 8-bit gray pixels:
4096 bytes are all it can use. Its Flate data inflates to N MiB of zeros
(about 1 KB of file per MiB). Reading the page must cost what the image can
use, not what its data inflates to."""
import sys
import zlib

sys.dont_write_bytecode = True  # no cache files beside the scripts
from hostile_pdf import arguments, page_objects, write_pdf  # noqa: E402


def main():
    n, out = arguments(__file__)
    packer = zlib.compressobj(9)
    zeros = bytes(1 << 20)
    data = b"".join(packer.compress(zeros) for _ in range(n)) + packer.flush()
    content = (b"q 100 0 0 100 0 0 cm\nBI /W 64 /H 64 /BPC 8 /CS /G /F /Fl\nID " + data +
               b"\nEI\nQ\n")
    write_pdf(out, page_objects(b"", content))


if __name__ == "__main__":
    main()
