#!/usr/bin/env bash
# The channel reader: its open (with the start scan and the first object) on a 1 MB and a
# 4 GiB recording like a recorder's, as a ratio (target <= 2: opening does not grow with
# the recording), and seeks into the 4 GiB one at 10 random places, worst and best, against
# reading it through to the nearest place (target >= 100). Page cache warm: the large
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
cat "$work/large.qvr" >/dev/null
echo "channel reader, recordings like a recorder's ($(stat -c %s "$work/small.qvr") and $(stat -c %s "$work/large.qvr") bytes):"
"$bench" "$work/small.qvr" "$work/large.qvr" "${BENCH_ROUNDS:-5}"
