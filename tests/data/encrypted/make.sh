#!/bin/sh
# Makes the encrypted fixtures of the security handler tests from a one-page
# PDF written here by hand. Needs qpdf. Every run makes new files (new
# document IDs and AES vectors); the tests only rely on the plain values below.
#
#   plain.pdf        the unencrypted source: Info Title string, a content
#                    stream, an XML metadata stream
#   rc4-40.pdf       V1 R2, RC4 40 bit, user "user", owner "owner"
#   rc4-128.pdf      V2 R3, RC4 128 bit, user "user"
#   rc4-128-v4.pdf   V4 R4, crypt filter method V2 (RC4), user "user"
#   aes-128.pdf      V4 R4, AESV2, user "user"
#   aes-128-meta.pdf V4 R4, AESV2, empty user password, metadata in clear
#   aes-256.pdf      V5 R6, AES-256, user "user", owner "owner"
#   aes-256-r5.pdf   V5 R5 (the deprecated revision), user "user", owner "owner"
#   aes-256-empty.pdf V5 R6, empty user password, owner "owner", printing and
#                    copying not allowed
#   aes-256-utf8.pdf V5 R6, user "pässwort" (UTF-8), owner "owner"
#   long-password.pdf V2 R3, RC4 128 bit, a user password of 36 bytes
set -e
cd "$(dirname "$0")"

TITLE='Folmarin fixture title'
CONTENT='BT /F1 24 Tf 72 720 Td (Hello, encrypted world) Tj ET'
# A user password of 36 bytes: only its first 32 count.
LONG='0123456789abcdefghijklmnopqrstuvWXYZ'
UTF8='pässwort'
META='<x:xmpmeta xmlns:x="adobe:ns:meta/"><dc>metadata text</dc></x:xmpmeta>'

python3 - "$TITLE" "$CONTENT" "$META" <<'PY'
import sys
title, content, meta = sys.argv[1:4]
objs = [
    "<< /Type /Catalog /Pages 2 0 R /Metadata 6 0 R >>",
    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R"
    " /Resources << /Font << /F1 5 0 R >> >> >>",
    "<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content),
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    "<< /Type /Metadata /Subtype /XML /Length %d >>\nstream\n%s\nendstream" % (len(meta), meta),
    "<< /Title (%s) /Producer (make.sh) >>" % title,
]
out = bytearray(b"%PDF-1.7\n")
offsets = []
for i, body in enumerate(objs, 1):
    offsets.append(len(out))
    out += b"%d 0 obj\n%s\nendobj\n" % (i, body.encode("latin-1"))
xref = len(out)
out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
for off in offsets:
    out += b"%010d 00000 n \n" % off
out += b"trailer\n<< /Size %d /Root 1 0 R /Info 7 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)
open("plain.pdf", "wb").write(out)
PY

# Plain objects and streams: no object streams, streams kept as they are.
COMMON="--allow-weak-crypto --object-streams=disable --compress-streams=n --decode-level=none"
qpdf $COMMON --encrypt user owner 40 -- plain.pdf rc4-40.pdf
qpdf $COMMON --encrypt user owner 128 --use-aes=n -- plain.pdf rc4-128.pdf
qpdf $COMMON --encrypt user owner 128 --use-aes=n --force-V4 -- plain.pdf rc4-128-v4.pdf
qpdf $COMMON --encrypt user owner 128 --use-aes=y -- plain.pdf aes-128.pdf
qpdf $COMMON --encrypt "" owner 128 --use-aes=y --cleartext-metadata -- plain.pdf aes-128-meta.pdf
qpdf $COMMON --encrypt user owner 256 -- plain.pdf aes-256.pdf
qpdf $COMMON --encrypt user owner 256 --force-R5 -- plain.pdf aes-256-r5.pdf
qpdf $COMMON --encrypt "" owner 256 --print=none --extract=n -- plain.pdf aes-256-empty.pdf
qpdf $COMMON --encrypt "$UTF8" owner 256 -- plain.pdf aes-256-utf8.pdf
qpdf $COMMON --encrypt "$LONG" owner 128 --use-aes=n -- plain.pdf long-password.pdf

# The plain values the tests expect; qpdf must find them after decrypting.
printf '%s' "$TITLE" > expected-title.txt
printf '%s' "$CONTENT" > expected-content.txt
printf '%s' "$META" > expected-metadata.txt
for f in rc4-40 rc4-128 rc4-128-v4 aes-128 aes-128-meta aes-256 aes-256-r5 aes-256-empty aes-256-utf8 long-password; do
    password=user
    [ $f = aes-128-meta ] || [ $f = aes-256-empty ] && password=
    [ $f = long-password ] && password=$LONG
    [ $f = aes-256-utf8 ] && password=$UTF8
    plain=$(qpdf --password="$password" --decrypt --stream-data=uncompress $f.pdf -)
    for text in "$TITLE" "$CONTENT" "$META"; do
        case "$plain" in *"$text"*) ;; *) echo "$f: '$text' not found" >&2; exit 1;; esac
    done
done
