#!/bin/sh
# Regenerates the filter test fixtures of this folder (see make_fixtures.py).
exec python3 "$(dirname "$0")/make_fixtures.py"
