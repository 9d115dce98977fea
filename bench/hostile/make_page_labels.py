#!/usr/bin/env python3
# n: 20000
# what: N pages, each its own page-label range (every fourth with a dash in its prefix, one range claiming 2^31 pages)
import sys

from hostile_pdf import write_pdf


def main():
    n = int(sys.argv[1])
    out = sys.argv[2]
    first_page = 3
    kids = b" ".join(b"%d 0 R" % (first_page + i) for i in range(n))
    nums = []
    styles = [b"/D", b"/r", b"/A", b"/a", b"/R"]
    for i in range(n):
        prefix = b"P%d-" % i if i % 4 == 0 else b"p%d." % i
        nums.append(b"%d << /S %s /P (%s) /St %d >>" % (i, styles[i % 5], prefix, i + 1))
    # One more range that starts on the last page and claims to run on far
    # past the document's end.
    nums.append(b"%d << /S /D /St 2147483000 >>" % (n - 1))
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R /PageLabels << /Nums [" + b" ".join(nums) + b"] >> >>",
        b"<< /Type /Pages /Kids [" + kids + b"] /Count %d >>" % n,
    ]
    for _ in range(n):
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>")
    write_pdf(out, objects)


if __name__ == "__main__":
    main()
