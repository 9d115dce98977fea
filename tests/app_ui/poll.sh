# Sourced by the desktop program's shell tests.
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
