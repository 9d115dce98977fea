#!/bin/sh
# Starts the tessarin program on the X display in $DISPLAY and drives it the
# way a person would: waits for the main window and for the files to be
# opened, opens the File menu with Alt+F, closes it, then quits with Ctrl+Q.
#
#   desktop_program_xvfb.sh PROGRAM SCRATCH [FILE...]
#
# The program runs in SCRATCH with HOME and the runtime folder there, so it
# touches no real settings; its output goes to SCRATCH/program.log, its log
# to SCRATCH/.local/share/Corvalen/Tessarin.log. Prints:
#   mapped <window id or none>
#   menu <visible windows before Alt+F> <visible windows after>
#   exit <exit code, or "none" when it did not end>
# Every wait is bounded (polling), so the script always ends.
set -u
program=$1
scratch=$2
shift 2

mkdir -p "$scratch/run"
chmod 700 "$scratch/run"
export HOME="$scratch" XDG_RUNTIME_DIR="$scratch/run"
unset XDG_CONFIG_HOME XDG_DATA_HOME TS_COMMON_DATA_DIR TS_APPDATA_DIR TS_COLOR_DIR TS_DOCUMENTS_DIR
# The web engine refuses its sandbox to root.
if [ "$(id -u)" = 0 ]; then
    export TS_WEBENGINE_DISABLE_SANDBOX=1
fi
cd "$scratch" || exit 2
# Started set up, as a user's program is after its first start: a region
# and a copy of the sample database found beside the first file, with the
# service addresses on a loopback port nobody listens on. (A first start
# shows the setup wizard, which the wizard's own tests drive.)
if [ $# -gt 0 ] && [ -f "$(dirname "$1")/sample.db" ]; then
    mkdir -p "$scratch/.config" "$scratch/.local/share"
    cp "$(dirname "$1")/sample.db" "$scratch/sample.db"
    printf 'DBPATH %s\n' "$scratch/sample.db" >"$scratch/.local/share/Tessarin.ini"
    printf 'DEFAULT_REGION\tUK\nSYNCURL\thttp://127.0.0.1:9/\nSYNCURL_UK\thttp://127.0.0.1:9/\nSOFTWAREUPDATE1\thttp://127.0.0.1:9/\n' \
        >"$scratch/.config/Tessarin_config.txt"
fi

. "$(dirname "$0")/poll.sh"

# The program starts once the display takes a client, and ends with this
# script, however the script ends. It starts the web engine, whose objects
# and threads a sanitizer build's leak check at exit cannot follow: it runs
# without that check (its memory checks stay on; options the caller set
# come after and win).
ending_with_me KILL "$on_display" env ASAN_OPTIONS="detect_leaks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}" \
    "$program" "$@" >"$scratch/program.log" 2>&1 &
pid=$!

visible() { xdotool search --onlyvisible --name '' 2>/dev/null | wc -l; }
more_visible() { [ "$(visible)" -gt "$1" ]; }
# The program's log file (its terminal shows warnings and errors only).
opened() { grep -q "openPath.* opened " "$scratch/.local/share/Corvalen/Tessarin.log" 2>/dev/null; }
ended() { ! kill -0 "$pid" 2>/dev/null; }
# A program that ended (it did not start, or died) stops the wait.
or_ended() { ended || "$@"; }

# A window that exists may not be shown yet; focusing it then fails (and
# the keys would go nowhere), so the focus is polled too.
poll 1200 or_ended find_window
echo "mapped ${window:-none}"
focus() { xdotool windowfocus --sync "$window" 2>/dev/null; }
no_more_visible() { ! more_visible "$1"; }
if [ -n "$window" ]; then
    # The files are opened first, so that no window of the opening comes or
    # goes while the menu's window is counted. A busy machine may still lose
    # the key to a window that takes the focus meanwhile: then the menu is
    # asked for again, as a user presses the key once more; a menu that came
    # late is closed before that.
    if [ "$#" -gt 0 ]; then
        poll 600 or_ended opened
    fi
    tries=0
    while :; do
        poll 300 focus
        before=$(visible)
        xdotool key alt+f
        poll 50 more_visible "$before" && break
        tries=$((tries + 1))
        [ "$tries" -lt 10 ] || break
        xdotool key Escape
        poll 50 no_more_visible "$before"
    done
    echo "menu $before $(visible)"
    xdotool key Escape
    poll 300 focus
    xdotool key ctrl+q
fi
if poll 600 ended; then
    wait "$pid"
    echo "exit $?"
else
    echo "exit none"
    kill -9 "$pid" 2>/dev/null
fi
