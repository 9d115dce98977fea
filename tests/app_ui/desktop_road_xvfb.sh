#!/bin/sh
# `make desktop`'s road on the X display in $DISPLAY, taken as a user takes
# it: tools/run-desktop starts the sample server and the desktop program
# with a profile of its own; the script waits for the main window, the
# start-up synchronisation against the sample server, the sample ad opened
# and its check (automatic: the sample ticket lies in the hot folder), then
# presses File > Optimise (Ctrl+Shift+O) and, once the optimised ad is
# ready, File > Accept (Ctrl+S) with key presses sent to the main window, or
# clicks the document window's Optimise and Accept buttons with the pointer,
# waits for the accepted file in the accept folder and ends the road with
# one SIGTERM, as a user's Ctrl-C or logout does.
#
#   desktop_road_xvfb.sh SOURCE BUILD SCRATCH [keys | clicks ATSPI_FIND]
#
# With clicks, the program joins a message bus of the road's own as its
# session bus and as its accessibility bus (named on the X root window,
# where Qt programs look for it; the bus starts no services), ATSPI_FIND
# (tools/atspi-find) reads there where each button is shown, and xdotool
# moves the pointer onto it and clicks.
#
# The road runs in a session of its own (setsid): the processes it started,
# and only those, are the ones of that session, however many other copies
# of the program run beside it; they alone are waited for and, when they do
# not end, killed by their process ids. Whatever this script started ends
# with it, however it ends: the road gets SIGTERM when the script ends (its
# parent-death signal; tools/run-desktop then ends its servers and the
# program), the bus's processes SIGKILL, and a script that ends on a signal
# or early kills what is left of the road's session by process id.
#
# The profile lies in SCRATCH/desktop (TS_DESKTOP_PROFILE), the accept
# folder is its out/. Prints:
#   window <width> <height>    the main window's size (none when not mapped)
#   synchronised <yes|no>      the synchronisation ran to its end
#   opened <yes|no>            the sample ad was opened
#   checked <state>            the document's state after its check (none)
#   optimised <state>          its state after Ctrl+Shift+O's fix (none)
#   clicked <button> <x> <y>   each click on a button, where it went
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
#   bus <yes|no>               with clicks: the X display names the bus
#   session <yes|no>           the road got a session of its own
#   alive <yes|no>             the road still ran when the signal came
#   ended <yes|no>             the program and the server were gone within 10 s
# Every wait is bounded, and ends when the road has ended.
set -u
source=$1
build=$2
scratch=$3
mode=${4:-keys}
finder=${5:-}
export TS_DESKTOP_PROFILE="$scratch/desktop"
log=$TS_DESKTOP_PROFILE/home/.local/share/Corvalen/Tessarin.log
out=$TS_DESKTOP_PROFILE/out
ad=$build/samples/sample-ad.pdf

. "$(dirname "$0")/poll.sh"
logged() { grep -q "$1" "$log" 2>/dev/null; }

# What is left of the road and the bus when the script ends, by process id.
road=
session=
bus=
busd=
holder=
finish() {
    [ -n "$road" ] && kill -KILL "$road" 2>/dev/null
    if [ -n "$session" ]; then
        for pid in $(ps -e -o pid=,sid= | awk -v s="$session" '$2 == s { print $1 }'); do
            kill -KILL "$pid" 2>/dev/null
        done
    fi
    for pid in $holder $busd; do
        kill "$pid" 2>/dev/null
    done
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# The bus of a road driven by clicks, its daemon, and an X client that
# holds the display while the road runs: a server left without clients
# resets and forgets the root window's properties.
if [ "$mode" = clicks ]; then
    bus="unix:path=$scratch/bus"
    cat >"$scratch/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>$bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
    ending_with_me KILL dbus-daemon --config-file="$scratch/bus.conf" --nofork --nopidfile \
        >"$scratch/bus.log" 2>&1 &
    busd=$!
    poll 100 test -S "$scratch/bus"
    # The holder prints the root window's properties once it is connected.
    ending_with_me KILL "$on_display" xprop -root -spy >"$scratch/root.txt" 2>&1 &
    holder=$!
    poll 100 test -s "$scratch/root.txt"
    xprop -root -f AT_SPI_BUS 8s -set AT_SPI_BUS "$bus"
    xprop -root AT_SPI_BUS | grep -qF "\"$bus\"" && echo "bus yes" || echo "bus no"
    export DBUS_SESSION_BUS_ADDRESS="$bus" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
fi

# The desktop program starts the web engine, whose objects and threads a
# sanitizer build's leak check at exit cannot follow: the road (the program
# and its sample servers) runs without that check, the test that drives it
# keeps it (the memory checks stay on; options the caller set come after and
# win).
ending_with_me TERM env ASAN_OPTIONS="detect_leaks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}" \
    setsid sh "$source/tools/run-desktop" "$build" >"$scratch/desktop.log" 2>&1 &
road=$!
# A road that ended (a program that did not start or died) stops the waits.
road_ended() { ! kill -0 "$road" 2>/dev/null; }
or_ended() { road_ended || "$@"; }
# setsid makes the road the leader of a new session, whose id is its
# process id; until it has, the road is still in this script's session.
own_session() { [ "$(ps -o sid= -p "$road" 2>/dev/null | tr -d ' ')" = "$road" ]; }
if poll 100 own_session; then
    session=$road
    echo "session yes"
else
    echo "session no"
fi
# The process ids of the road's session that have not ended (a zombie has).
# Children that lead process groups of their own stay in the session.
started() {
    [ -n "$session" ] || return 0
    ps -e -o pid=,sid=,stat= | awk -v s="$session" '$2 == s && $3 !~ /^Z/ { print $1 }'
}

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

# The middle of the shown, enabled push button of that name, as "x y" in
# $place (nothing while there is none).
place=
find_button() {
    place=
    box=$("$finder" "$bus" "$1" "push button" 2>>"$scratch/atspi.log") || return 1
    # shellcheck disable=SC2086 # x y width height
    set -- $box
    [ $# -eq 4 ] && place="$(($1 + $3 / 2)) $(($2 + $4 / 2))"
}
# A pointer click on the button, where it is shown now.
click() {
    poll 300 or_ended find_button "$1" && [ -n "$place" ] || return 1
    # shellcheck disable=SC2086 # x y
    xdotool mousemove --sync $place click 1 && echo "clicked $1 $place"
}
# As press_until, with a click on the button of that name.
click_until() {
    name=$1
    shift
    tries=0
    while [ "$tries" -lt 12 ] && ! road_ended; do
        click "$name"
        poll 100 or_ended "$@" && "$@" && return 0
        tries=$((tries + 1))
    done
    return 1
}
# The command: a key on the main window, or a click on the button.
command_until() {
    keys=$1
    button=$2
    shift 2
    if [ "$mode" = clicks ]; then
        click_until "$button" "$@"
    else
        press_until "$keys" "$@"
    fi
}

poll 1800 or_ended settled
checked=$(state)
echo "checked ${checked:-none}"
if [ "$checked" = 10 ]; then
    command_until ctrl+shift+o Optimise left 10
    poll 1800 or_ended settled
fi
optimised=$(state)
echo "optimised ${optimised:-none}"

accepted_pdf() { ls "$out" 2>/dev/null | grep '\.pdf$' | head -n 1; }
done_state() { [ "$(state)" = 19 ]; }
accepted=
if ready; then
    command_until ctrl+s Accept left 15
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
gone() { road_ended && [ -z "$(started)" ]; }
kill -TERM "$road" 2>/dev/null
if [ -n "$session" ] && poll 100 gone; then
    echo "ended yes"
else
    echo "ended no"
    kill -KILL "$road" 2>/dev/null
    for pid in $(started); do
        kill -KILL "$pid" 2>/dev/null
    done
fi
if [ -n "$busd" ]; then
    xprop -root -remove AT_SPI_BUS
    kill "$holder" "$busd" 2>/dev/null
    wait "$holder" "$busd" 2>/dev/null
fi
# Everything ended as it should: nothing for the trap to do.
road=
session=
busd=
holder=
