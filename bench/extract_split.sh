#!/usr/bin/env bash
# The channel extraction against two peers, in the same run, page cache warm:
#  - cp of the same recording into the same file system: the split's throughput as a
#    ratio of cp's (target >= 0.9), in both output modes of the split (--no-sync: four
#    channel files and a WAV file; --sync: the sound inside its channel's file), with and
#    without `sync` between the runs (without it, the previous run's writeback overlaps);
#    cp of one file is one copy_file_range: the kernel copies the page cache to the new
#    file's pages without user space (a reflink, no copy at all, on file systems that
#    share extents), which no program that parses the bytes can do. Beside it, dd bs=128k
#    copies the file through user space (read and write, as cat's buffer size): the same
#    copies the split must make at least (cat > file is copy_file_range too). What cp did
#    is printed (strace, when there is one);
#  - ffmpeg -c copy writing every channel and the sound of the same recording in the
#    layout ffmpeg reads (one stream properties object per channel): ffmpeg's time over
#    the split's (target >= 8).
# On a 1 GiB recording like a recorder's (CIF, low bitrate, sound, about 20 payloads per
# packet, written one packet per write) and on the dense synthetic one (VGA at 4 Mbit/s,
# written in large blocks). Every output is checked: cp's size, the split's bytes the same
# in every run and its channel files holding every frame (ffprobe), ffmpeg's channel
# files holding every frame. Best of 5 interleaved (ffmpeg: 3), with the range of the
# runs. Also the split's largest anonymous (private) memory during a run.
# The targets are on wall time, what the user waits for. The split reads the recording
# ahead on a thread of its own and writes each output from a thread of its own while it
# parses, where cp, dd and ffmpeg -c copy each work on one
# thread: beside each wall time and ratio the CPU time (user + system, of the process and
# its children) and its ratio are printed, so that a ratio won by using more cores shows as
# that and not as less work. Best and worst are taken for wall and CPU time separately.
# Usage: bench/extract_split.sh BUILD_DIR
set -euo pipefail
build=$1
source "$(dirname "$0")/lib/timing.sh"
synth=$build/bin/qvr-synth
split=$build/bin/quenlo-split
info=$build/bin/qvr-info
for tool in "$synth" "$split" "$info"; do
    if [ ! -x "$tool" ]; then
        echo "extract split: $tool is not built; skipped"
        exit 0
    fi
done
if ! command -v ffmpeg >/dev/null || ! command -v ffprobe >/dev/null; then
    echo "extract split: ffmpeg is not installed; skipped"
    exit 0
fi
work=$(mktemp -d "$build/extract-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
rounds=${BENCH_ROUNDS:-5}
ffmpeg_rounds=${BENCH_FFMPEG_ROUNDS:-3}

# Runs a command with its output thrown away and prints its wall and CPU time in
# nanoseconds ("WALL CPU"); fails when the command does. Meant to run in its own subshell,
# $(...), whose children's times start at 0.
wall_and_cpu_ns() {
    local start=$EPOCHREALTIME cpu
    "$@" >/dev/null 2>&1 || return 1
    local end=$EPOCHREALTIME
    # The second line of `times`: the children's user and system time, as 1m2.345s. Into a
    # file: in a pipe or a $(...) it would run in a new process, whose children have none.
    times >"$work/times"
    cpu=$(awk 'NR == 2 {
        ns = 0
        for (i = 1; i <= 2; i++) { split($i, t, /[ms]/); ns += (t[1] * 60 + t[2]) * 1e9 }
        printf "%.0f", ns }' "$work/times")
    echo "$(((${end/./} - ${start/./}) * 1000)) $cpu"
}
# add_times SIDE "WALL CPU": adds both to the series SIDE and SIDE_cpu.
add_times() {
    local wall cpu
    read -r wall cpu <<<"$2"
    add_time "$1" "$wall"
    add_time "$1_cpu" "$cpu"
}
# ratio_lines LABEL PEER OURS TARGET: the wall time ratio, then the CPU time ratio beside it.
ratio_lines() {
    ratio_line "$1" "$2" "$3" "$4"
    awk -v l="$1, CPU time" -v pb="${series_best[$2_cpu]}" -v pw="${series_worst[$2_cpu]}" \
        -v ob="${series_best[$3_cpu]}" -v ow="${series_worst[$3_cpu]}" 'BEGIN {
        printf "%s: ratio %.2f (no target; noise %.2f-%.2f)\n", l, pb / ob, pb / ow, pw / ob
    }'
}
# "NAME B ms (runs B-W ms), CPU C ms (runs C-D ms)": best and worst of each.
describe_both() {
    echo "$(describe "$1"), $(describe "$1_cpu" | sed 's/^[^ ]* /CPU /')"
}

fresh() {
    rm -rf "$work/out" "$work/copy.qvr"
    mkdir -p "$work/out"
    if [ "$1" = sync ]; then sync; fi
}
out_bytes() { du -sb --apparent-size "$work/out" | cut -f1; }
video_packets() {
    ffprobe -v error -count_packets -select_streams v:0 -show_entries stream=nb_read_packets \
        -of csv=p=0 "$1"
}
# Media objects of the recording's stream N (2-5 video, 1 sound), as the reader counts them.
objects_of() {
    "$info" "$1" | awk -v s="$2" '$1 == s && NF >= 7 && $2 ~ /^[0-9]+$/ { print $4 }'
}

# The split of one mode, checked once: every channel file holds every frame.
check_split() {
    local rec=$1 mode=$2 per_channel
    fresh nosync
    "$split" "$mode" "$rec" "$work/out" >/dev/null 2>&1
    for ch in 1 2 3 4; do
        local file
        file=$(ls "$work/out"/*Video$ch.* | head -1)
        per_channel=$(video_packets "$file")
        if [ "$per_channel" != "$(objects_of "$rec" $((ch + 1)))" ]; then
            echo "extract split: $file holds $per_channel frames, not every frame" >&2
            exit 1
        fi
    done
    if [ "$mode" = --no-sync ] && [ ! -s "$work/out/Audio1.wav" ]; then
        echo "extract split: no sound file" >&2
        exit 1
    fi
    out_bytes
}

# Largest anonymous memory of the split while it runs, in MiB.
split_memory() {
    local rec=$1 peak=0 kb
    fresh nosync
    "$split" --no-sync "$rec" "$work/out" >/dev/null 2>&1 &
    local pid=$!
    while kill -0 "$pid" 2>/dev/null; do
        kb=$(awk '/^Anonymous:/ { print $2 }' "/proc/$pid/smaps_rollup" 2>/dev/null || true)
        if [ -n "$kb" ] && [ "$kb" -gt "$peak" ]; then peak=$kb; fi
        sleep 0.02
    done
    wait "$pid"
    awk -v k="$peak" 'BEGIN { printf "%.1f", k / 1024 }'
}

timed_split() { # mode, recording, expected output bytes
    local t
    t=$(wall_and_cpu_ns "$split" "$1" "$2" "$work/out") ||
        { echo "extract split: failed" >&2; exit 1; }
    if [ "$(out_bytes)" != "$3" ]; then
        echo "extract split: the split wrote other bytes than before" >&2
        exit 1
    fi
    echo "$t"
}
timed_dd() {
    local t size
    size=$(stat -c %s "$1")
    t=$(wall_and_cpu_ns dd if="$1" of="$work/copy.qvr" bs=128k)
    if [ "$(stat -c %s "$work/copy.qvr")" != "$size" ]; then
        echo "extract split: dd copied another size" >&2
        exit 1
    fi
    echo "$t"
}
# The system calls cp makes to copy the recording, when strace is there to say.
cp_calls() {
    if ! command -v strace >/dev/null; then
        echo "unknown (no strace)"
        return
    fi
    fresh nosync
    strace -f -c -o "$work/cp.strace" cp "$1" "$work/copy.qvr" >/dev/null 2>&1 || true
    awk '$NF ~ /^(copy_file_range|read|write|sendfile|splice|ioctl)$/ {
        printf "%s%s x%s", sep, $NF, $4; sep = ", " }' "$work/cp.strace"
}
timed_cp() {
    local t size
    size=$(stat -c %s "$1")
    t=$(wall_and_cpu_ns cp "$1" "$work/copy.qvr")
    if [ "$(stat -c %s "$work/copy.qvr")" != "$size" ]; then
        echo "extract split: cp copied another size" >&2
        exit 1
    fi
    echo "$t"
}

split_case() {
    local name=$1 rec=$2
    local size per
    size=$(stat -c %s "$rec")
    per=$("$info" "$rec" | sed -n 's/^payloads per packet: //p')
    echo "extract split, $name: $((size / 1048576)) MiB, $per payloads per packet, best of $rounds"
    local bytes_plain bytes_sync
    bytes_plain=$(check_split "$rec" --no-sync)
    bytes_sync=$(check_split "$rec" --sync)
    echo "  cp's system calls for the copy: $(cp_calls "$rec")"
    for between in nosync sync; do
        series_best=() series_worst=()
        for _ in $(seq "$rounds"); do
            fresh $between; add_times cp "$(timed_cp "$rec")"
            fresh $between; add_times dd "$(timed_dd "$rec")"
            fresh $between; add_times plain "$(timed_split --no-sync "$rec" "$bytes_plain")"
            fresh $between; add_times avsync "$(timed_split --sync "$rec" "$bytes_sync")"
        done
        local label="without sync between runs"
        [ $between = sync ] && label="with sync between runs"
        echo "  $label:"
        echo "    $(describe_both cp)"
        echo "    $(describe_both dd)"
        echo "    split $(describe_both plain)"
        echo "    split --sync $(describe_both avsync)"
        ratio_lines "    split / cp" cp plain ">= 0.9"
        ratio_lines "    split --sync / cp" cp avsync ">= 0.9"
        ratio_lines "    split / dd bs=128k" dd plain ">= 0.9"
        ratio_lines "    split --sync / dd bs=128k" dd avsync ">= 0.9"
    done
    echo "  split's largest private memory: $(split_memory "$rec") MiB (target: a few MiB)"
}

ffmpeg_split() {
    ffmpeg -nostdin -v error -y -i "$1" \
        -map 0:v:0 -c copy -f asf "$work/out/v1.asf" -map 0:v:1 -c copy -f asf "$work/out/v2.asf" \
        -map 0:v:2 -c copy -f asf "$work/out/v3.asf" -map 0:v:3 -c copy -f asf "$work/out/v4.asf" \
        -map 0:a -c copy "$work/out/a1.wav"
}

ffmpeg_case() {
    local name=$1 per=$2
    fresh nosync
    ffmpeg_split "$per"
    for ch in 1 2 3 4; do
        if [ "$(video_packets "$work/out/v$ch.asf")" != "$(objects_of "$per" $((ch + 1)))" ]; then
            echo "extract split: ffmpeg's channel $ch lacks frames" >&2
            exit 1
        fi
    done
    # The split's own outputs were checked on the recorder's layout above.
    fresh nosync
    "$split" --no-sync "$per" "$work/out" >/dev/null 2>&1
    local bytes
    bytes=$(out_bytes)
    series_best=() series_worst=()
    for _ in $(seq "$ffmpeg_rounds"); do
        fresh nosync; add_times ffmpeg "$(wall_and_cpu_ns ffmpeg_split "$per")"
        fresh nosync; add_times split "$(timed_split --no-sync "$per" "$bytes")"
    done
    echo "extract split, $name in the per-channel layout, best of $ffmpeg_rounds:"
    echo "    $(describe_both ffmpeg)"
    echo "    $(describe_both split)"
    ratio_lines "  ffmpeg -c copy / split (times faster)" ffmpeg split ">= 8"
}

rec=$work/recorder.qvr
per=$work/recorder-per-channel.qvr
dense=$work/dense.qvr
"$synth" --output "$rec" --recorder-like --seconds 6400 >/dev/null
"$synth" --output "$per" --recorder-like --seconds 6400 --stream-objects per-channel >/dev/null
"$synth" --output "$dense" --channels 4 --width 640 --height 480 --bitrate 4000000 --gop 25 \
    --seconds 520 >/dev/null
cat "$rec" "$per" "$dense" >/dev/null
split_case "recorder-like file" "$rec"
split_case "dense synthetic file" "$dense"
ffmpeg_case "recorder-like file" "$per"
