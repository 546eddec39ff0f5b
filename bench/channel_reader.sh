#!/usr/bin/env bash
# The channel reader: its open (with the start scan and the first object) on a 1 MB and a
# 4 GiB recording like a recorder's, as a ratio (target <= 2: opening does not grow with
# the recording), and seeks into the 4 GiB one at 10 random places, worst and best, against
# reading it through to the middle place (target >= 100); and the open of a 1 GiB one
# whose fourth channel has its first key frame 10 minutes in (1 frame a second) against
# reading on to that key frame (target >= 10: the start scan stops a few seconds past the
# first start and does not wait for the late channel). Page cache warm: the large
# recording is read through once first. Usage: bench/channel_reader.sh BUILD_DIR
set -euo pipefail
build=$1
bench=$build/bin/channel_reader_bench
synth=$build/bin/qvr-synth
if [ ! -x "$bench" ] || [ ! -x "$synth" ]; then
    echo "channel reader: channel_reader_bench or qvr-synth is not built in $build; skipped"
    exit 0
fi
work=$(mktemp -d "$build/channel-reader-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$synth" --output "$work/small.qvr" --recorder-like --seconds 6 >/dev/null
"$synth" --output "$work/large.qvr" --recorder-like --seconds 27000 >/dev/null
"$synth" --output "$work/late.qvr" --recorder-like --fps 1 --gop 600 \
    --start-frames 0,0,0,599 --bitrate 2000000 --seconds 10000 >/dev/null
cat "$work/large.qvr" "$work/late.qvr" >/dev/null
echo "channel reader, recordings like a recorder's ($(stat -c %s "$work/small.qvr") and $(stat -c %s "$work/large.qvr") bytes):"
"$bench" "$work/small.qvr" "$work/large.qvr" "${BENCH_ROUNDS:-5}" "$work/late.qvr"
