#!/bin/sh
# Writes the accept-paths cases into OUT (the first argument): .cfg files
# whose folders lie below OUT/folders, which this script creates (all but
# "gone", the missing one). The tests read each .cfg and compare the
# entries kept.
set -eu
OUT=$1
F="$OUT/folders"
rm -rf "$OUT"
mkdir -p "$F/alpha" "$F/beta" "$F/press room" "$F/café"

# Name and folder on one line, separated by a tab; CR LF line ends too.
printf 'Alpha\t%s/alpha\nBeta\t%s/beta\r\n' "$F" "$F" >"$OUT/tabs.cfg"

# Spaces belong to a plain word: a name with a space and trailing spaces;
# a name and folder separated only by spaces are one word, whose folder is
# the next word.
printf 'Press Room  \t%s/press room\nAlpha %s/alpha\n%s/beta\n' "$F" "$F" "$F" >"$OUT/spaced.cfg"

# Quoted words: escapes, a quoted folder continued by the next quoted word,
# and a name continued on the next line. A quoted word joins any quoted
# word after it, also across lines: a quoted name is followed by a plain
# folder, and the quoted folder comes last.
printf '"Quo\\"ted\\tName\\\\"\t%s/beta\n"Two "\n   "Lines"\t%s/press room\nQuoted folder\t"%s/al" "pha"\n' \
    "$F" "$F" "$F" >"$OUT/quoted.cfg"

# Comments at the start of a word run to the end of the line; a '#' inside
# a word belongs to it.
printf '# the folders of the press room\n   # indented\nAlpha#1\t%s/alpha\n#Beta\t%s/beta\n' \
    "$F" "$F" >"$OUT/comments.cfg"

# The first pair of a name counts; "-" is a name too; a missing folder
# does not reserve its name.
printf 'Alpha\t%s/alpha\nAlpha\t%s/beta\n-\t%s/alpha\n-\t%s/beta\nBeta\t%s/gone\nBeta\t%s/beta\n' \
    "$F" "$F" "$F" "$F" "$F" "$F" >"$OUT/repeated.cfg"

# Pairs whose folder does not exist (or is a file) are skipped.
: >"$F/a-file"
printf 'Gone\t%s/gone\nFile\t%s/a-file\nAlpha\t%s/alpha\n' "$F" "$F" "$F" >"$OUT/missing.cfg"

# UTF-16 with a byte-order mark, both byte orders.
printf 'Café\t%s/café\nAlpha\t%s/alpha\n' "$F" "$F" >"$OUT/utf8.txt"
{ printf '\377\376'; iconv -f UTF-8 -t UTF-16LE "$OUT/utf8.txt"; } >"$OUT/utf16le.cfg"
{ printf '\376\377'; iconv -f UTF-8 -t UTF-16BE "$OUT/utf8.txt"; } >"$OUT/utf16be.cfg"
rm "$OUT/utf8.txt"

# Damaged files: the pairs before the fault are kept.
printf 'Alpha\t%s/alpha\n"Open\t%s/beta\n' "$F" "$F" >"$OUT/open-quote.cfg"
printf 'Alpha\t%s/alpha\nBeta\t%s/beta\nLonely\n' "$F" "$F" >"$OUT/odd.cfg"

# Only comments and blank lines.
printf '# nothing yet\n\n\t \n' >"$OUT/empty.cfg"

# 1,000 pairs, all kept.
i=1
while [ "$i" -le 1000 ]; do
    printf 'Folder %04d\t%s/alpha\n' "$i" "$F"
    i=$((i + 1))
done >"$OUT/many.cfg"
