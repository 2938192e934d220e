#!/bin/sh
# Instructions the project spends per library call, counted by callgrind: bus-probe runs
# each piece of work through the bus layer against the do-nothing adapter library, callgrind
# collects inside the work only, and the adapter library's own instructions are taken out.
#
# Usage: bus_instructions.sh BUS_PROBE NULL_ADAPTER_DIR [MAX_PER_CALL]
# With MAX_PER_CALL, exits 1 when a piece of work spends more per call.
set -eu
probe=$1
adapter_dir=$(cd "$2" && pwd -P)  # as callgrind names the library's file
max=${3:-}
work_dir=$(mktemp -d)
trap 'rm -rf "$work_dir"' EXIT

status=0
for work in primitives clock_test; do
    out=$work_dir/$work.callgrind
    calls=$(LD_LIBRARY_PATH=$adapter_dir valgrind -q --tool=callgrind \
        --toggle-collect="measured_$work" --callgrind-out-file="$out" "$probe" "$work")
    # Every function, however small: the adapter library's lines are summed, not sampled.
    callgrind_annotate --threshold=100 "$out" >"$work_dir/$work.txt"
    total=$(awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }' "$work_dir/$work.txt")
    adapter=$(awk -v lib="$adapter_dir/" 'index($0, lib) { gsub(",", "", $1); s += $1 }
        END { print s + 0 }' "$work_dir/$work.txt")
    if [ "$adapter" -eq 0 ]; then
        echo "no instructions of $adapter_dir in the profile: wrong adapter library?" >&2
        exit 1
    fi
    own=$((total - adapter))
    per_call=$(awk -v own="$own" -v calls="$calls" 'BEGIN { printf "%.1f", own / calls }')
    case $work in
        primitives) what="bus primitives alone" ;;
        clock_test) what="clock test after the open (drivers and bus layer)" ;;
    esac
    echo "$what: $own instructions for $calls library calls = $per_call per call" \
        "(the adapter library's $adapter not counted)"
    if [ -n "$max" ] && [ $((own)) -gt $((max * calls)) ]; then
        echo "  more than $max per call" >&2
        status=1
    fi
done
exit $status
