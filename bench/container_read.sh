#!/usr/bin/env bash
# The recording reader against cat: qvr-info walks every packet and payload of a 1 GiB
# simulated recording, cat reads the same file; both from the page cache, best of 7,
# interleaved. Prints the reader's throughput as a ratio of cat's (target >= 0.80).
set -euo pipefail
build=$1
synth=$build/bin/qvr-synth
info=$build/bin/qvr-info
if [ ! -x "$synth" ] || [ ! -x "$info" ]; then
    echo "container read: qvr-synth or qvr-info is not built in $build; skipped"
    exit 0
fi
work=$(mktemp -d "$build/qvr-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
file=$work/walk.qvr

# Key frames only at a high bitrate: about 1 GiB (the simulator repeats its first
# seconds, so this takes a few seconds to write).
"$synth" --output "$file" --channels 4 --width 640 --height 480 --bitrate 20000000 --gop 1 \
    --seconds 130 >/dev/null
size=$(stat -c %s "$file")

cat "$file" >/dev/null
"$info" "$file" >/dev/null

elapsed_ns() {
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    echo $((end - start))
}
best_cat=
best_info=
for _ in 1 2 3 4 5 6 7; do
    t=$(elapsed_ns cat "$file")
    if [ -z "$best_cat" ] || [ "$t" -lt "$best_cat" ]; then best_cat=$t; fi
    t=$(elapsed_ns "$info" "$file")
    if [ -z "$best_info" ] || [ "$t" -lt "$best_info" ]; then best_info=$t; fi
done
awk -v size="$size" -v c="$best_cat" -v r="$best_info" 'BEGIN {
    printf "container read: %.0f MiB; cat %.1f ms (%.2f GB/s), qvr-info %.1f ms (%.2f GB/s); " \
           "ratio %.2f (target >= 0.80)\n",
           size / 1048576, c / 1e6, size / c, r / 1e6, size / r, c / r
}'
