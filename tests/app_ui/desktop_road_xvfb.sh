#!/bin/sh
# `make desktop`'s road on the X display in $DISPLAY, taken as a user takes
# it: tools/run-desktop starts the sample server and the desktop program
# with a profile of its own; the script waits for the main window, the
# start-up synchronisation against the sample server, the sample ad opened
# and its check (automatic: the sample ticket lies in the hot folder), then
# presses File > Optimise (Ctrl+Shift+O) and, once the optimised ad is
# ready, File > Accept (Ctrl+S) with key presses sent to the main window,
# waits for the accepted file in the accept folder and ends the road with
# one SIGTERM, as a user's Ctrl-C or logout does.
#
#   desktop_road_xvfb.sh SOURCE BUILD SCRATCH
#
# The profile lies in SCRATCH/desktop (TS_DESKTOP_PROFILE), the accept
# folder is its out/. Prints:
#   window <width> <height>    the main window's size (none when not mapped)
#   synchronised <yes|no>      the synchronisation ran to its end
#   opened <yes|no>            the sample ad was opened
#   checked <state>            the document's state after its check (none)
#   optimised <state>          its state after Ctrl+Shift+O's fix (none)
#   accepted <file name>       the PDF that Ctrl+S put into the accept
#                              folder (none)
#   qpdf <exit code>           of qpdf --check on it (none)
#   pdfx <version>             its PDF/X version as pdfinfo reads it (none)
#   gts <version>              its GTS_PDFXVersion entry (none)
#   conformance <level>        its GTS_PDFXConformance entry (none)
#   trim <box>                 its first page's trim box (pdfinfo -box)
#   sampletrim <box>           the sample ad's
#   joblist <yes|no>           the job list's first fetch ended
#   chatter <lines>            DEBUG, INFO and TRACE lines on the terminal
#   errors <lines>             ERROR lines on the terminal
#   runtime <lines>            Qt's warnings of a missing runtime folder
#   alive <yes|no>             the road still ran when the signal came
#   ended <yes|no>             the program and the server were gone within 10 s
# Every wait is bounded, and ends when the road has ended.
set -u
source=$1
build=$2
scratch=$3
export TS_DESKTOP_PROFILE="$scratch/desktop"
log=$TS_DESKTOP_PROFILE/home/.local/share/Corvalen/Tessarin.log
out=$TS_DESKTOP_PROFILE/out
ad=$build/samples/sample-ad.pdf

. "$(dirname "$0")/poll.sh"
logged() { grep -q "$1" "$log" 2>/dev/null; }

sh "$source/tools/run-desktop" "$build" >"$scratch/desktop.log" 2>&1 &
road=$!
# A road that ended (a program that did not start or died) stops the waits.
road_ended() { ! kill -0 "$road" 2>/dev/null; }
or_ended() { road_ended || "$@"; }

poll 1200 or_ended find_window
if [ -n "$window" ]; then
    echo "window $(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p')"
else
    echo "window none"
fi
poll 1800 or_ended logged "HGDLLSync::Complete"
logged "HGDLLSync::Complete" && echo "synchronised yes" || echo "synchronised no"
poll 600 or_ended logged "openPath.* opened .*sample-ad.pdf"
logged "openPath.* opened .*sample-ad.pdf" && echo "opened yes" || echo "opened no"
poll 600 or_ended logged "GetAllJobs returned\|soap error"
logged "GetAllJobs returned\|soap error" && echo "joblist yes" || echo "joblist no"

# The document's state as its log tells it (TSDocumentQt::stateChanged).
state() { sed -n 's/.*TSDocumentQt::stateChanged.*state \([0-9]*\) .*sample-ad\.pdf.*/\1/p' "$log" 2>/dev/null | tail -n 1; }
# A state that no job leaves by itself: the document waits for the user.
settled() {
    case $(state) in
    10 | 12 | 13 | 14 | 15 | 19) return 0 ;;
    *) return 1 ;;
    esac
}
ready() { [ "$(state)" = 15 ] || [ "$(state)" = 19 ]; }
# Keys go to the window with the input focus (XTEST; there is no window
# manager to give it): a window not shown yet refuses the focus, and a
# dialog that came and went may have taken it, so it is set again before
# every key.
focus() { [ -n "$window" ] && xdotool windowfocus --sync "$window" 2>/dev/null; }
press() { poll 300 focus && xdotool key "$1"; }
# A pressed command that changed nothing yet (the program had not taken
# the focus) is pressed again; the document's state tells.
press_until() {
    keys=$1
    shift
    # (poll counts with i)
    tries=0
    while [ "$tries" -lt 12 ] && ! road_ended; do
        press "$keys"
        poll 100 or_ended "$@" && "$@" && return 0
        tries=$((tries + 1))
    done
    return 1
}
left() { [ "$(state)" != "$1" ]; }

poll 1800 or_ended settled
checked=$(state)
echo "checked ${checked:-none}"
if [ "$checked" = 10 ]; then
    press_until ctrl+shift+o left 10
    poll 1800 or_ended settled
fi
optimised=$(state)
echo "optimised ${optimised:-none}"

accepted_pdf() { ls "$out" 2>/dev/null | grep '\.pdf$' | head -n 1; }
done_state() { [ "$(state)" = 19 ]; }
accepted=
if ready; then
    press_until ctrl+s left 15
    poll 1800 or_ended done_state
    accepted=$(accepted_pdf)
fi
echo "accepted ${accepted:-none}"
if [ -n "$accepted" ]; then
    file=$out/$accepted
    qpdf --check "$file" >"$scratch/qpdf.txt" 2>&1
    echo "qpdf $?"
    pdfx=$(pdfinfo "$file" 2>/dev/null | sed -n 's/^PDF subtype: *//p')
    echo "pdfx ${pdfx:-none}"
    gts=$(pdfinfo -custom "$file" 2>/dev/null | sed -n 's/^GTS_PDFXVersion: *//p')
    echo "gts ${gts:-none}"
    conformance=$(pdfinfo -custom "$file" 2>/dev/null | sed -n 's/^GTS_PDFXConformance: *//p')
    echo "conformance ${conformance:-none}"
    echo "trim $(pdfinfo -box "$file" 2>/dev/null | sed -n 's/^TrimBox: *//p')"
else
    echo "qpdf none"
    echo "pdfx none"
    echo "gts none"
    echo "conformance none"
    echo "trim none"
fi
echo "sampletrim $(pdfinfo -box "$ad" 2>/dev/null | sed -n 's/^TrimBox: *//p')"
echo "chatter $(grep -c '\]\[\(DEBUG\|INFO\|TRACE\)\]\[' "$scratch/desktop.log")"
echo "errors $(grep -c '\]\[ERROR\]\[' "$scratch/desktop.log")"
echo "runtime $(grep -c 'XDG_RUNTIME_DIR' "$scratch/desktop.log")"

road_ended && echo "alive no" || echo "alive yes"
programs() {
    pgrep -f "$build/source/program/tessarin" >/dev/null || pgrep -f "$build/tests/hg-peer" >/dev/null ||
        pgrep -f "$build/bench/joblist-peer" >/dev/null
}
gone() { ! kill -0 "$road" 2>/dev/null && ! programs; }
kill -TERM "$road" 2>/dev/null
if poll 100 gone; then
    echo "ended yes"
else
    echo "ended no"
    kill -KILL "$road" 2>/dev/null
    pkill -KILL -f "$build/source/program/tessarin"
    pkill -KILL -f "$build/tests/hg-peer"
fi
