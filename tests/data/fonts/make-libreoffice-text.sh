#!/bin/sh
# Makes libreoffice-text.pdf (LibreOffice's PDF export: TrueType subsets of
# DejaVu Sans and DejaVu Serif Bold) from libreoffice-text.fodt. Needs
# libreoffice-writer-nogui and fonts-dejavu-core; the PDF is committed so
# that the tests do not need LibreOffice.
set -e
cd "$(dirname "$0")"
profile=$(mktemp -d)
HOME="$profile" soffice --headless --convert-to pdf libreoffice-text.fodt
rm -rf "$profile"
