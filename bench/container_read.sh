#!/usr/bin/env bash
# The recording reader's packet walk against cat, both from the page cache, on a 1 GiB
# recording like a recorder's (CIF channels at a low bitrate with sound: about 20 small
# payloads per packet, written one packet per write) and on the dense synthetic file
# (VGA key frames at a high bitrate: few large payloads per packet, written in large
# blocks). Same work on both sides: `qvr-info --read-data` parses every packet and reads
# every payload byte it parsed (what the split does with them), cat reads every byte of
# the file. Both outputs are checked (every packet read, no object left unfinished, the
# same byte sum each time; cat's byte count). Best of 7, interleaved, with the range of
# the runs. Target: the walk at >= 0.9 of cat. Usage: bench/container_read.sh BUILD_DIR
set -euo pipefail
build=$1
source "$(dirname "$0")/lib/timing.sh"
synth=$build/bin/qvr-synth
info=$build/bin/qvr-info
if [ ! -x "$synth" ] || [ ! -x "$info" ]; then
    echo "container read: qvr-synth or qvr-info is not built in $build; skipped"
    exit 0
fi
work=$(mktemp -d "$build/qvr-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
rounds=${BENCH_ROUNDS:-7}

walk_case() {
    local name=$1 file=$2
    local size
    size=$(stat -c %s "$file")
    local summary
    summary=$("$info" --read-data "$file")
    local declared read per sum
    read=$(sed -n 's/^data packets: \([0-9]*\) read of \([0-9]*\) declared$/\1/p' <<<"$summary")
    declared=$(sed -n 's/^data packets: \([0-9]*\) read of \([0-9]*\) declared$/\2/p' <<<"$summary")
    per=$(sed -n 's/^payloads per packet: //p' <<<"$summary")
    sum=$(sed -n 's/^payload byte sum: //p' <<<"$summary")
    if [ -z "$read" ] || [ "$read" != "$declared" ] || grep -q unfinished <<<"$summary"; then
        echo "container read: $name: the walk did not read the whole recording" >&2
        exit 1
    fi
    if [ "$(cat "$file" | wc -c)" != "$size" ]; then
        echo "container read: $name: cat did not read the whole file" >&2
        exit 1
    fi
    series_best=() series_worst=()
    for _ in $(seq "$rounds"); do
        add_time cat "$(elapsed_ns cat "$file")"
        local start=$EPOCHREALTIME
        local again
        again=$("$info" --read-data "$file" | sed -n 's/^payload byte sum: //p')
        local end=$EPOCHREALTIME
        if [ "$again" != "$sum" ]; then
            echo "container read: $name: the walk read other bytes ($again, not $sum)" >&2
            exit 1
        fi
        add_time walk $(((${end/./} - ${start/./}) * 1000))
    done
    awk -v n="$name" -v s="$size" -v p="$per" -v k="$read" 'BEGIN {
        printf "container read, %s: %.0f MiB, %d packets, %s payloads per packet, best of '"$rounds"'\n",
               n, s / 1048576, k, p }'
    echo "  $(describe cat), $(describe walk)"
    ratio_line "  walk / cat" cat walk ">= 0.9"
}

rec=$work/recorder.qvr
dense=$work/dense.qvr
# About 6400 s of a recorder's recording: 1 GiB.
"$synth" --output "$rec" --recorder-like --seconds 6400 >/dev/null
# Key frames only at a high bitrate: about 1 GiB.
"$synth" --output "$dense" --channels 4 --width 640 --height 480 --bitrate 20000000 --gop 1 \
    --seconds 130 >/dev/null
cat "$rec" "$dense" >/dev/null
walk_case "recorder-like file" "$rec"
walk_case "dense synthetic file" "$dense"
