#!/bin/sh
# Start of the desktop program to its mapped main window, on a virtual X
# display, with the sample database configured (through the one-time ini
# file, as an installer would). Reports the median of RUNS starts in seconds,
# the anchor of the same run (the median of "tessarin -version": the same
# program loaded and ended without its GUI), their ratio, and the machine's
# load average. The target: start to mapped window at most 1.5 s.
#
#   bench/gui_start_bench.sh [PROGRAM] [DATABASE] [RUNS]
#
# Defaults: build/source/program/tessarin, build/samples/sample.db, 5 runs.
# Without a display it runs itself again on a virtual one
# (tools/on-virtual-display).
set -u
here=$(cd "$(dirname "$0")" && pwd)
program=${1:-$here/../build/source/program/tessarin}
database=${2:-$here/../build/samples/sample.db}
runs=${3:-5}

if [ -z "${DISPLAY:-}" ]; then
    exec "$here/../tools/on-virtual-display" "$0" "$program" "$database" "$runs"
fi
for needed in "$program" "$database"; do
    if [ ! -f "$needed" ]; then
        echo "missing: $needed" >&2
        exit 2
    fi
done
database=$(cd "$(dirname "$database")" && pwd)/$(basename "$database")
program=$(cd "$(dirname "$program")" && pwd)/$(basename "$program")

now() { date +%s.%N; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

scratch=$(mktemp -d)
trap '[ -n "${TS_BENCH_KEEP:-}" ] || rm -rf "$scratch"' EXIT
if [ "$(id -u)" = 0 ]; then
    export TS_WEBENGINE_DISABLE_SANDBOX=1
fi
unset XDG_CONFIG_HOME XDG_DATA_HOME TS_COMMON_DATA_DIR TS_APPDATA_DIR

starts=$scratch/starts
anchors=$scratch/anchors
i=0
while [ "$i" -lt "$runs" ]; do
    home=$scratch/home$i
    mkdir -p "$home/.local/share" "$home/run"
    chmod 700 "$home/run"
    printf 'DBPATH %s\n' "$database" >"$home/.local/share/Tessarin.ini"

    t0=$(now)
    HOME=$home XDG_RUNTIME_DIR=$home/run "$program" -version >/dev/null 2>&1
    t1=$(now)
    echo "$t1 - $t0" | bc -l >>"$anchors"

    t0=$(now)
    (cd "$home" && HOME=$home XDG_RUNTIME_DIR=$home/run exec "$program" >"$home/program.log" 2>&1) &
    pid=$!
    window=$(timeout 60 xdotool search --sync --name '^Tessarin$' 2>/dev/null | head -n 1)
    t1=$(now)
    if [ -z "$window" ]; then
        echo "run $i: the window never mapped (see $home/program.log)" >&2
        kill -9 "$pid" 2>/dev/null
        exit 1
    fi
    echo "$t1 - $t0" | bc -l >>"$starts"
    xdotool windowfocus --sync "$window" key ctrl+q
    j=0
    while kill -0 "$pid" 2>/dev/null && [ "$j" -lt 300 ]; do
        sleep 0.1
        j=$((j + 1))
    done
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    i=$((i + 1))
done

start=$(median <"$starts")
anchor=$(median <"$anchors")
ratio=$(echo "$start / $anchor" | bc -l)
printf 'start_to_mapped_s %.3f (median of %d; limit 1.5)\n' "$start" "$runs"
printf 'anchor_version_s %.3f (tessarin -version, same run)\n' "$anchor"
printf 'ratio %.2f\n' "$ratio"
echo "load $(cut -d' ' -f1-3 /proc/loadavg)"
awk -v s="$start" 'BEGIN { exit !(s <= 1.5) }'
