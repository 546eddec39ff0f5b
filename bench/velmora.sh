#!/usr/bin/env bash
# RotateImage on 640x480 and 1920x1080 frames, RGB24 and RGB32, every mode, against
# libyuv (where it has the same operation) and memcpy, in the same run: repeated runs in
# random order; each line gives libyuv's best time over ours (target >= 1.0: at least
# libyuv's speed) with the range the runs allow. Usage: bench/velmora.sh BUILD_DIR
# [benchmark options]
set -euo pipefail
build=$1
shift
program=$build/bin/velmora_rotate_bench
if [ ! -x "$program" ]; then
    echo "$program is missing (build the tree first; it needs libyuv-dev)" >&2
    exit 1
fi
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
case "$build_type" in
Release | RelWithDebInfo | "") ;;
*) echo "warning: $build is a $build_type build; its timings say little" >&2 ;;
esac
out=$(mktemp)
trap 'rm -f "$out"' EXIT
# Each repetition runs for the library's default minimum time (half a second): shorter
# runs spread the ratios wider on a shared machine.
"$program" --benchmark_repetitions=${BENCH_ROUNDS:-7} \
    --benchmark_enable_random_interleaving=true --benchmark_out="$out" \
    --benchmark_out_format=csv "$@" >/dev/null 2>&1
# Rows: "NAME",iterations,real_time,...; NAME is "who WxH FORMAT [MODE caption]".
awk -F, '
    /^"/ && $1 !~ /_(mean|median|stddev|cv)"$/ {
        name = $1; gsub(/"/, "", name)
        split(name, w, " ")
        key = w[2] " " w[3] " " w[4]
        who = w[1]
        if (!((who, key) in best) || $3 < best[who, key]) best[who, key] = $3
        if (!((who, key) in worst) || $3 > worst[who, key]) worst[who, key] = $3
        if (who == "ours") { keys[key] = 1; caption[key] = name; sub(/^ours [^ ]+ [^ ]+ [0-9] /, "", caption[key]) }
    }
    END {
        for (k in keys) {
            if (("libyuv", k) in best) {
                printf "velmora %s (%s): ours %.0f us, libyuv %.0f us: ratio %.2f (target >= 1.0; noise %.2f-%.2f)\n",
                    k, caption[k], best["ours", k], best["libyuv", k],
                    best["libyuv", k] / best["ours", k], best["libyuv", k] / worst["ours", k],
                    worst["libyuv", k] / best["ours", k]
            } else {
                printf "velmora %s (%s): ours %.0f us (no libyuv peer)\n", k, caption[k], best["ours", k]
            }
        }
    }' "$out" | sort
