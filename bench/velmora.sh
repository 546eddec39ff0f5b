#!/usr/bin/env bash
# RotateImage on 640x480 and 1920x1080 frames, RGB24 and RGB32, every mode, against
# libyuv and memcpy. Usage: bench/velmora.sh BUILD_DIR [benchmark options]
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
# Repeated runs in random order, compared by their medians: the machine may be busy.
exec "$program" --benchmark_min_time=0.1 --benchmark_repetitions=7 \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true "$@"
