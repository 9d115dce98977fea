# Sourced by tools/run-desktop and the desktop program's shell tests
# (tests/app_ui/poll.sh).
# ending_with_me SIGNAL COMMAND...: runs the command in place of the calling
# (background) shell, with SIGNAL as its parent-death signal, so that it
# ends when the script that started it ends, however the script ends (a
# SIGKILL runs no trap): "ending_with_me KILL program ... &". Without
# setpriv the command runs without it, and only the script's traps end it.
ending_with_me() {
    signal=$1
    shift
    if command -v setpriv >/dev/null 2>&1; then
        exec setpriv --pdeathsig "$signal" "$@"
    fi
    exec "$@"
}
