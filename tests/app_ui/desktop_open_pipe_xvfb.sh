#!/bin/sh
# File > Open in the tessarin program on the X display in $DISPLAY, taken
# the way a person takes it, on a PDF that a named pipe takes the place of
# at the moment the program opens it: the program runs as built, with the
# tests' shim of the opening calls preloaded (SHIM; the path in
# TS_PIPE_AT_OPEN). The script waits for the main window, presses Ctrl+O,
# types the file's path into the open dialog and Enter, waits until the
# program has opened the path (it names a pipe then) and until the window
# takes keys again, then quits with Ctrl+Q. The dialog is known by its
# title ("Open"), not by a count of windows that another window coming or
# going at that moment would change, and the path is typed only while the
# dialog holds the focus; a path that a busy machine lost on its way is
# typed again over what the field holds, as a user types it again.
#
#   desktop_open_pipe_xvfb.sh PROGRAM SHIM SCRATCH SAMPLES FILE
#
# The program runs in SCRATCH with HOME and the runtime folder there, so it
# touches no real settings, set up with a copy of the sample database of
# SAMPLES; its output goes to SCRATCH/program.log, its log to
# SCRATCH/.local/share/Corvalen/Tessarin.log. Prints:
#   mapped <window id or none>
#   dialog <yes|no>    the open dialog came with Ctrl+O
#   pipe <yes|no>      FILE names a pipe: the program opened it
#   answers <yes|no>   after that, the File menu opens with Alt+F: the
#                      window was not left waiting on the pipe
#   exit <exit code, or "none" when it did not end>
# Every wait is bounded (polling), so the script always ends.
set -u
program=$1
shim=$2
scratch=$3
samples=$4
file=$5

mkdir -p "$scratch/run" "$scratch/.config" "$scratch/.local/share"
chmod 700 "$scratch/run"
export HOME="$scratch" XDG_RUNTIME_DIR="$scratch/run"
unset XDG_CONFIG_HOME XDG_DATA_HOME TS_COMMON_DATA_DIR TS_APPDATA_DIR TS_COLOR_DIR TS_DOCUMENTS_DIR
if [ "$(id -u)" = 0 ]; then
    export TS_WEBENGINE_DISABLE_SANDBOX=1
fi
cd "$scratch" || exit 2
# Started set up, as a user's program is after its first start.
cp "$samples/sample.db" "$scratch/sample.db"
printf 'DBPATH %s\n' "$scratch/sample.db" >"$scratch/.local/share/Tessarin.ini"
printf 'DEFAULT_REGION\tUK\nSYNCURL\thttp://127.0.0.1:9/\nSYNCURL_UK\thttp://127.0.0.1:9/\nSOFTWAREUPDATE1\thttp://127.0.0.1:9/\n' \
    >"$scratch/.config/Tessarin_config.txt"

. "$(dirname "$0")/poll.sh"

# A sanitizer's runtime would want to be loaded before the shim: it is
# told to allow it (and, as for the other desktop scripts, to leave out its
# leak check of the web engine). The program starts once the display takes
# a client.
ending_with_me KILL "$on_display" env LD_PRELOAD="$shim" TS_PIPE_AT_OPEN="$file" \
    ASAN_OPTIONS="detect_leaks=0:verify_asan_link_order=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}" \
    "$program" >"$scratch/program.log" 2>&1 &
pid=$!

visible() { xdotool search --onlyvisible --name '' 2>/dev/null | wc -l; }
more_visible() { [ "$(visible)" -gt "$1" ]; }
no_more_visible() { ! more_visible "$1"; }
ended() { ! kill -0 "$pid" 2>/dev/null; }
or_ended() { ended || "$@"; }
is_pipe() { [ -p "$file" ]; }
focus() { xdotool windowfocus --sync "$window" 2>/dev/null; }
# The open dialog: sets $open_dialog to its window, or to nothing while it
# is not shown.
open_dialog=
find_dialog() {
    open_dialog=$(xdotool search --onlyvisible --name '^Open$' 2>/dev/null | head -n 1)
    [ -n "$open_dialog" ]
}
focus_dialog() { find_dialog && xdotool windowfocus --sync "$open_dialog" 2>/dev/null; }

poll 1200 or_ended find_window
echo "mapped ${window:-none}"
dialog=no
pipe=no
answers=no
if [ -n "$window" ]; then
    # Ctrl+O until the dialog shows (a busy machine may lose the key to a
    # window that takes the focus meanwhile, as a user presses it again).
    tries=0
    while [ "$tries" -lt 10 ]; do
        poll 300 or_ended focus
        xdotool key ctrl+o
        if poll 100 or_ended find_dialog && ! ended; then
            dialog=yes
            break
        fi
        tries=$((tries + 1))
    done
    if [ "$dialog" = yes ]; then
        # The dialog's name field has the focus: the path typed over what
        # it holds, then Enter; again while the dialog stays and the
        # program has not opened the path.
        tries=0
        while [ "$tries" -lt 5 ] && ! ended; do
            if poll 300 or_ended focus_dialog && ! ended; then
                xdotool key ctrl+a
                xdotool type --delay 20 "$file"
                xdotool key Return
            fi
            if poll 200 or_ended is_pipe || ! find_dialog; then
                break
            fi
            tries=$((tries + 1))
        done
        is_pipe && pipe=yes
        # The window answers when Alt+F opens its File menu; a box that the
        # refusal shows is closed first, as a user closes it.
        tries=0
        while [ "$tries" -lt 3 ] && ! ended; do
            xdotool key Escape
            poll 100 or_ended focus || true
            before=$(visible)
            xdotool key alt+f
            if poll 100 or_ended more_visible "$before"; then
                answers=yes
                xdotool key Escape
                poll 100 or_ended no_more_visible "$before"
                break
            fi
            tries=$((tries + 1))
        done
    fi
    echo "dialog $dialog"
    echo "pipe $pipe"
    echo "answers $answers"
    poll 300 or_ended focus
    xdotool key ctrl+q
else
    echo "dialog $dialog"
    echo "pipe $pipe"
    echo "answers $answers"
fi
if poll 600 ended; then
    wait "$pid"
    echo "exit $?"
else
    echo "exit none"
    kill -9 "$pid" 2>/dev/null
fi
