#!/bin/sh
# `make desktop`'s road on the X display in $DISPLAY: tools/run-desktop
# starts the sample server and the desktop program with a profile of its
# own; the script waits for the main window, the start-up synchronisation
# against the sample server and the sample ad opened, then ends the road
# with one SIGTERM, as a user's Ctrl-C or logout does.
#
#   desktop_road_xvfb.sh SOURCE BUILD SCRATCH
#
# The profile lies in SCRATCH/desktop (TS_DESKTOP_PROFILE). Prints:
#   window <width> <height>    the main window's size (none when not mapped)
#   synchronised <yes|no>      the synchronisation ran to its end
#   opened <yes|no>            the sample ad was opened
#   joblist <yes|no>           the job list's first fetch ended
#   chatter <lines>            DEBUG, INFO and TRACE lines on the terminal
#   errors <lines>             ERROR lines on the terminal
#   runtime <lines>            Qt's warnings of a missing runtime folder
#   ended <yes|no>             the program and the server were gone within 10 s
# Every wait is bounded.
set -u
source=$1
build=$2
scratch=$3
export TS_DESKTOP_PROFILE="$scratch/desktop"
log=$TS_DESKTOP_PROFILE/home/.local/share/Corvalen/Tessarin.log

. "$(dirname "$0")/poll.sh"
logged() { grep -q "$1" "$log" 2>/dev/null; }

sh "$source/tools/run-desktop" "$build" >"$scratch/desktop.log" 2>&1 &
road=$!

window=$(timeout 120 xdotool search --sync --onlyvisible --name '^Tessarin$' 2>/dev/null | head -n 1)
if [ -n "$window" ]; then
    echo "window $(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p')"
else
    echo "window none"
fi
poll 1800 logged "HGDLLSync::Complete" && echo "synchronised yes" || echo "synchronised no"
poll 600 logged "openPath.* opened .*sample-ad.pdf" && echo "opened yes" || echo "opened no"
poll 600 logged "GetAllJobs returned\|soap error" && echo "joblist yes" || echo "joblist no"
echo "chatter $(grep -c '\]\[\(DEBUG\|INFO\|TRACE\)\]\[' "$scratch/desktop.log")"
echo "errors $(grep -c '\]\[ERROR\]\[' "$scratch/desktop.log")"
echo "runtime $(grep -c 'XDG_RUNTIME_DIR' "$scratch/desktop.log")"

programs() {
    pgrep -f "$build/source/main/tessarin" >/dev/null || pgrep -f "$build/tests/hg-peer" >/dev/null ||
        pgrep -f "$build/bench/joblist-peer" >/dev/null
}
gone() { ! kill -0 "$road" 2>/dev/null && ! programs; }
kill -TERM "$road" 2>/dev/null
if poll 100 gone; then
    echo "ended yes"
else
    echo "ended no"
    kill -KILL "$road" 2>/dev/null
    pkill -KILL -f "$build/source/main/tessarin"
    pkill -KILL -f "$build/tests/hg-peer"
fi
