#!/bin/sh
# Starts the tessarin program, waits until it is in the wanted state, sends
# it one stop request and watches it end.
#
#   desktop_program_stop.sh PROGRAM SCRATCH CASE SIGNAL [FILE...]
#
# CASE is one of
#   document  on the X display in $DISPLAY, set up as after a first start
#             (a copy of the sample database found beside the first FILE):
#             waits until a FILE was opened, then asks with Ctrl+O for
#             another and waits for the modal file dialog;
#   wizard    on the X display, never set up: waits for the setup wizard;
#   offscreen without any display, the toolkit told "-platform offscreen"
#             and "-style nosuchstyle" on the command line only: waits
#             until the application object is made.
# The program runs in SCRATCH with HOME, the runtime and the temporary
# folder there, so it touches no real settings; its output goes to
# SCRATCH/program.log, its log to SCRATCH/.local/share/Corvalen/Tessarin.log.
# Prints:
#   ready <yes|no>
#   children <the program's descendants before the signal>
#   exit <exit code, or "none" when it did not end within 5 s>
#   tenths <tenths of a second from the signal to the end>
#   left <descendants still running after the end>
#   tmp <the program's temporary folders left>
#   state <yes|no: the main window's place was saved>
# Every wait is bounded (polling), so the script always ends.
set -u
program=$1
scratch=$2
case=$3
signal=$4
shift 4

mkdir -p "$scratch/run" "$scratch/tmp"
chmod 700 "$scratch/run"
export HOME="$scratch" XDG_RUNTIME_DIR="$scratch/run" TMPDIR="$scratch/tmp"
unset XDG_CONFIG_HOME XDG_DATA_HOME TS_COMMON_DATA_DIR TS_APPDATA_DIR TS_COLOR_DIR TS_DOCUMENTS_DIR
# The web engine refuses its sandbox to root.
if [ "$(id -u)" = 0 ]; then
    export TS_WEBENGINE_DISABLE_SANDBOX=1
fi
# The program starts the web engine at the first turn of its event loop, in
# every case (offscreen too), and a sanitizer build's leak check at exit
# cannot follow the engine's objects and threads (its tracer fails beside
# them): the program runs without that check, the test that starts this
# script keeps it. The memory checks stay on; options the caller set come
# after and win.
export ASAN_OPTIONS="detect_leaks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
cd "$scratch" || exit 2
if [ "$case" = document ] && [ -f "$(dirname "$1")/sample.db" ]; then
    mkdir -p "$scratch/.config" "$scratch/.local/share"
    cp "$(dirname "$1")/sample.db" "$scratch/sample.db"
    printf 'DBPATH %s\n' "$scratch/sample.db" >"$scratch/.local/share/Tessarin.ini"
    printf 'DEFAULT_REGION\tUK\nSYNCURL\thttp://127.0.0.1:9/\nSYNCURL_UK\thttp://127.0.0.1:9/\nSOFTWAREUPDATE1\thttp://127.0.0.1:9/\n' \
        >"$scratch/.config/Tessarin_config.txt"
fi

. "$(dirname "$0")/poll.sh"

# The program ends with this script, however the script ends. On the
# display it starts once the display takes a client.
if [ "$case" = offscreen ]; then
    ending_with_me KILL env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u QT_STYLE_OVERRIDE \
        "$program" -platform offscreen -style nosuchstyle "$@" >"$scratch/program.log" 2>&1 &
else
    ending_with_me KILL "$on_display" "$program" "$@" >"$scratch/program.log" 2>&1 &
fi
pid=$!

# Every process below the program (children of children included) that
# has not ended; a zombie has ended.
descendants() {
    ps -e -o pid=,ppid=,stat= | awk -v root="$1" '
        { parent[$1] = $2; stat[$1] = $3 }
        END {
            for (p in parent) {
                if (stat[p] ~ /^Z/) continue
                for (q = parent[p]; q != "" && q != 0; q = parent[q])
                    if (q == root) { printf "%s ", p; break }
            }
        }'
}
running() {
    for p in "$@"; do
        state=$(ps -o stat= -p "$p" 2>/dev/null)
        case $state in
        "" | Z*) ;;
        *) printf '%s ' "$p" ;;
        esac
    done
}

# The program's log file (its terminal shows warnings and errors only).
logged() { grep -q "$1" "$scratch/.local/share/Corvalen/Tessarin.log" 2>/dev/null; }
ended() { ! kill -0 "$pid" 2>/dev/null; }
# For the waits before the request: a program that ended stops them.
or_ended() { ended || "$@"; }
visible() { xdotool search --onlyvisible --name "$1" 2>/dev/null | wc -l; }
visible_count() { visible ''; }
more_visible() { [ "$(visible_count)" -gt "$1" ]; }
# A window that exists may not be shown yet; focusing it then fails (and
# the keys would go nowhere), so the focus is polled too.
focus() { xdotool windowfocus --sync "$window" 2>/dev/null; }
wizard_up() { [ "$(visible '^Tessarin Setup$')" -ge 1 ]; }

ready=no
case $case in
document)
    # The document opened, Ctrl+O asks which file to open next: its
    # modal file dialog is up when the request comes.
    poll 1200 or_ended find_window
    if [ -n "$window" ] && poll 1200 or_ended logged "openPath.* opened "; then
        before=$(visible_count)
        poll 300 or_ended focus && xdotool key ctrl+o
        poll 300 or_ended more_visible "$before" && ready=yes
    fi
    ;;
wizard)
    poll 1200 or_ended wizard_up && ready=yes
    ;;
offscreen)
    poll 1200 or_ended logged "init UI" && ready=yes
    ;;
esac
if ended; then
    ready=no
fi
echo "ready $ready"
children=$(descendants "$pid")
echo "children $children"

kill "-$signal" "$pid" 2>/dev/null
tenths=0
while [ "$tenths" -lt 50 ] && ! ended; do
    sleep 0.1
    tenths=$((tenths + 1))
done
if ended; then
    wait "$pid"
    echo "exit $?"
else
    echo "exit none"
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
fi
echo "tenths $tenths"
# A child that outlived the program is reaped by whoever inherited it;
# one killed at the end may take a moment to go.
all_gone() { [ -z "$(running $children)" ]; }
poll 20 all_gone
echo "left $(running $children)"
echo "tmp $(cd "$scratch/tmp" && ls -d ts* 2>/dev/null)"
if grep -q "TSMainWindow_pos" "$scratch/.config/corvalen/tessarin.conf" 2>/dev/null; then
    echo "state yes"
else
    echo "state no"
fi
