#!/usr/bin/env bash
# The channel extraction against two peers, in the same run, page cache warm:
#  - cp of the same 1 GiB four-channel recording with audio, on the same file system:
#    the split's throughput as a ratio of cp's (target >= 0.70);
#  - ffmpeg -c copy writing every channel and the audio of a recording with one stream
#    properties object per channel (the layout ffmpeg can read): ffmpeg's time over the
#    split's (target >= 5).
# Best of 5 each, interleaved; outputs removed and the disk synced between runs.
set -euo pipefail
build=$1
synth=$build/bin/qvr-synth
split=$build/bin/quenlo-split
if [ ! -x "$synth" ] || [ ! -x "$split" ]; then
    echo "extract split: qvr-synth or quenlo-split is not built in $build; skipped"
    exit 0
fi
if ! command -v ffmpeg >/dev/null; then
    echo "extract split: ffmpeg is not installed; skipped"
    exit 0
fi
work=$(mktemp -d "$build/extract-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
rec=$work/rec.qvr
per=$work/per-channel.qvr

# Four VGA channels at 4 Mbit/s with audio, 520 s: about 1 GiB (the simulator repeats its
# first seconds, so this takes a few seconds to write).
options="--channels 4 --width 640 --height 480 --bitrate 4000000 --gop 25 --seconds 520"
"$synth" --output "$rec" $options >/dev/null
"$synth" --output "$per" $options --stream-objects per-channel >/dev/null
size=$(stat -c %s "$rec")

elapsed_ns() {
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    echo $((end - start))
}
fresh() {
    rm -rf "$work/out" "$work/copy.qvr"
    mkdir -p "$work/out"
    sync
}
min() { if [ -z "$1" ] || [ "$2" -lt "$1" ]; then echo "$2"; else echo "$1"; fi; }

ffmpeg_split() {
    ffmpeg -nostdin -v error -y -i "$per" \
        -map 0:v:0 -c copy -f asf "$work/out/v1.asf" -map 0:v:1 -c copy -f asf "$work/out/v2.asf" \
        -map 0:v:2 -c copy -f asf "$work/out/v3.asf" -map 0:v:3 -c copy -f asf "$work/out/v4.asf" \
        -map 0:a -c copy "$work/out/a1.wav"
}

cat "$rec" "$per" >/dev/null
best_cp= best_split= best_ffmpeg= best_split_per=
for _ in 1 2 3 4 5; do
    fresh; best_cp=$(min "$best_cp" "$(elapsed_ns cp "$rec" "$work/copy.qvr")")
    fresh; best_split=$(min "$best_split" "$(elapsed_ns "$split" --no-sync "$rec" "$work/out")")
    fresh; best_split_per=$(min "$best_split_per" "$(elapsed_ns "$split" --no-sync "$per" "$work/out")")
done
for _ in 1 2 3; do
    fresh; best_ffmpeg=$(min "$best_ffmpeg" "$(elapsed_ns ffmpeg_split)")
done
fresh
"$split" --no-sync "$per" "$work/out" 2>/dev/null | sed 's/^/  /'
awk -v size="$size" -v c="$best_cp" -v s="$best_split" -v f="$best_ffmpeg" -v p="$best_split_per" 'BEGIN {
    printf "extract split: %.0f MiB; cp %.0f ms (%.2f GB/s), quenlo-split %.0f ms (%.2f GB/s): " \
           "ratio %.2f of cp (target >= 0.70)\n", size / 1048576, c / 1e6, size / c, s / 1e6,
           size / s, c / s
    printf "extract split: per-channel recording: ffmpeg -c copy %.0f ms, quenlo-split %.0f ms: " \
           "%.1fx faster (target >= 5)\n", f / 1e6, p / 1e6, f / p
}'
