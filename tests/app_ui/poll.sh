# Sourced by the desktop program's shell tests (tests/app_ui), from their
# own folder: "$(dirname "$0")" is theirs.
# poll LIMIT COMMAND...: runs the command every tenth of a second until it
# succeeds (status 0) or LIMIT tenths of a second have passed (status 1).
poll() {
    limit=$1
    shift
    i=0
    while [ "$i" -lt "$limit" ]; do
        if "$@"; then
            return 0
        fi
        sleep 0.1
        i=$((i + 1))
    done
    return 1
}

# find_window: sets $window to the shown main window "Tessarin", or to
# nothing while there is none. One xdotool search fails whole when a window
# it meets goes away meanwhile (the splash, a progress window), so the
# search is polled: poll 1200 find_window.
window=
find_window() {
    window=$(xdotool search --onlyvisible --name '^Tessarin$' 2>/dev/null | head -n 1)
    [ -n "$window" ]
}

# The program that runs a command once the X display in $DISPLAY takes a
# client (tools/when-display-answers): every program these scripts start on
# the display starts through it, "$on_display" PROGRAM ARGUMENT...
on_display="$(dirname "$0")/../../tools/when-display-answers"

# ending_with_me SIGNAL COMMAND...: the command, ended with the calling
# script (tools/ending-with-me.sh, which tools/run-desktop uses too).
. "$(dirname "$0")/../../tools/ending-with-me.sh"
