#!/usr/bin/env bash
# The recording reader's packet walk against cat, both from the page cache, on a 1 GiB
# recording like a recorder's (CIF channels at a low bitrate with sound: about 20 small
# payloads per packet, written one packet per write) and on the dense synthetic file
# (VGA key frames at a high bitrate: few large payloads per packet, written in large
# blocks).
# Compared with cat: `qvr-info RECORDING`, because it does cat's work and the reader's on
# top of it, nothing else: cat brings every byte of the file into its buffer with read()
# and looks at none; the walk brings every byte of the file in with read() and parses every
# packet and payload header among them. Each run's output is checked: the bytes it read
# from the file's start are the file's size (cat's count is checked with wc -c), every
# declared packet was read, the payloads are as many every time and no object is left
# unfinished. Target: the walk at >= 0.9 of cat.
# A second line, with no target, times `qvr-info --sum-data`, which also adds up every
# payload byte: work that cat does not do (as the split copies every payload byte out),
# shown so that its cost is not hidden; its sum is the same every run.
# Best of 7, interleaved, with the range of the runs. Usage: bench/container_read.sh BUILD_DIR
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

# check_walk NAME FILE SIZE SUMMARY: fails unless the walk read every byte of the file
# from its start and every declared packet, with no object left unfinished; prints
# "PACKETS PAYLOADS".
check_walk() {
    local name=$1 file=$2 size=$3 summary=$4
    local counts
    counts=$(awk -v size="$size" '
        /^data packets: [0-9]+ read of [0-9]+ declared$/ { packets = $3; declared = $6 }
        /^payloads: [0-9]+$/ { payloads = $2 }
        /^bytes read: [0-9]+ of [0-9]+ from the file.s start/ { read = $3; of = $5 }
        /unfinished/ { broken = 1 }
        END {
            if (packets == "" || packets != declared || payloads == "" || broken ||
                read != size || of != size) exit 1
            print packets, payloads
        }' "$summary") || {
        echo "container read: $name: the walk did not read the whole recording" >&2
        cat "$summary" >&2
        exit 1
    }
    echo "$counts"
}

# time_walk SIDE FILE OPTION...: one timed walk, its output in $work/SIDE.out.
time_walk() {
    local side=$1 file=$2
    shift 2
    local start=$EPOCHREALTIME
    "$info" "$@" "$file" >"$work/$side.out"
    local end=$EPOCHREALTIME
    add_time "$side" $(((${end/./} - ${start/./}) * 1000))
}

walk_case() {
    local name=$1 file=$2
    local size
    size=$(stat -c %s "$file")
    if [ "$(cat "$file" | wc -c)" != "$size" ]; then
        echo "container read: $name: cat did not read the whole file" >&2
        exit 1
    fi
    "$info" "$file" >"$work/first.out"
    local counts
    counts=$(check_walk "$name" "$file" "$size" "$work/first.out")
    "$info" --sum-data "$file" >"$work/first-sum.out"
    local sum
    sum=$(sed -n 's/^payload byte sum: //p' "$work/first-sum.out")
    if [ -z "$sum" ] || [ "$(check_walk "$name" "$file" "$size" "$work/first-sum.out")" != "$counts" ]; then
        echo "container read: $name: the summing walk read other packets or no sum" >&2
        exit 1
    fi
    series_best=() series_worst=()
    for _ in $(seq "$rounds"); do
        add_time cat "$(elapsed_ns cat "$file")"
        time_walk walk "$file"
        time_walk sum "$file" --sum-data
        if [ "$(check_walk "$name" "$file" "$size" "$work/walk.out")" != "$counts" ]; then
            echo "container read: $name: the walk read other packets or payloads" >&2
            exit 1
        fi
        if [ "$(sed -n 's/^payload byte sum: //p' "$work/sum.out")" != "$sum" ]; then
            echo "container read: $name: the summing walk read other bytes" >&2
            exit 1
        fi
    done
    local per
    per=$(sed -n 's/^payloads per packet: //p' "$work/first.out")
    awk -v n="$name" -v s="$size" -v p="$per" -v k="${counts% *}" 'BEGIN {
        printf "container read, %s: %.0f MiB, %d packets, %s payloads per packet, best of '"$rounds"'\n",
               n, s / 1048576, k, p }'
    echo "  $(describe cat), $(describe walk), $(describe sum) (--sum-data)"
    ratio_line "  walk / cat" cat walk ">= 0.9"
    awk -v pb="${series_best[cat]}" -v pw="${series_worst[cat]}" \
        -v ob="${series_best[sum]}" -v ow="${series_worst[sum]}" 'BEGIN {
        printf "  walk adding up every payload byte / cat: ratio %.2f (no target; noise %.2f-%.2f)\n",
               pb / ob, pb / ow, pw / ob }'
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
