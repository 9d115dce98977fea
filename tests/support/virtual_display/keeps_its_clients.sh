#!/bin/sh
# Runs on a display of tools/on-virtual-display (the test
# virtual_display_xvfb): a mark that one client leaves on the root window
# is still there for the next client after the first, the display's only
# one, has gone (a server that resets then forgets it, and drops a client
# that connects while it resets); and a run started meanwhile gets a
# display of its own, without the mark.
# Usage: on-virtual-display sh keeps_its_clients.sh ON_VIRTUAL_DISPLAY
set -u
on_virtual_display=$1
fail() {
    echo "virtual display: $*" >&2
    exit 1
}
# The mark on the root window of the display in $DISPLAY, or nothing.
mark() { xprop -root TS_DISPLAY_MARK 2>/dev/null | sed -n 's/^TS_DISPLAY_MARK(STRING) = "\(.*\)"$/\1/p'; }

[ -n "${DISPLAY:-}" ] || fail "no DISPLAY"
xprop -root -f TS_DISPLAY_MARK 8s -set TS_DISPLAY_MARK "left by $$" || fail "cannot set the mark"
seen=$(mark)
[ "$seen" = "left by $$" ] ||
    fail "the display $DISPLAY forgot the mark when its last client left (it reset); it holds '$seen'"

# Another run, while this one holds its display.
# shellcheck disable=SC2016 # the second run's own $DISPLAY
other=$("$on_virtual_display" sh -c 'echo "$DISPLAY"; xprop -root TS_DISPLAY_MARK 2>&1') ||
    fail "the second run failed: $other"
[ "$(echo "$other" | head -n 1)" != "$DISPLAY" ] || fail "the second run got this run's display $DISPLAY"
echo "$other" | grep -q "left by" && fail "the second run's display shows this run's mark: $other"
[ "$(mark)" = "left by $$" ] || fail "the mark went while the second run ran"
exit 0
