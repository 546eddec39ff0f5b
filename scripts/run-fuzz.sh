#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) in build-fuzz, seeds them with
# small simulator recordings of several options, and runs each for the given seconds.
# Usage: scripts/run-fuzz.sh [SECONDS]   (default 60)
set -euo pipefail
seconds=${1:-60}
build=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUENLO_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --target qvr-synth qvr_extract_fuzzer

seeds=$build/fuzz-seeds
corpus=$build/fuzz-corpus
mkdir -p "$seeds" "$corpus"
synth=$build/bin/qvr-synth
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
n=0
while read -r options; do
    n=$((n + 1))
    [ -s "$seeds/seed$n.qvr" ] || "$synth" --output "$seeds/seed$n.qvr" $options >/dev/null
done <<'SEEDS'
--channels 1 --seconds 0.2 --no-audio
--channels 2 --seconds 0.3 --gop 3 --mid-gop 1
--channels 4 --seconds 0.3 --width 160 --height 128 --audio-definition 3
--channels 2 --seconds 0.4 --zeroed-continuation --width 640 --height 480 --gop 2
--channels 3 --seconds 0.2 --vol-in-stream --stream-objects per-channel --audio-definition 4
--channels 0 --seconds 0.5
--channels 1 --seconds 0.3 --width 640 --height 480 --gop 1 --bitrate 4000000 --audio-definition 0
SEEDS

for fuzzer in "$build"/bin/*_fuzzer; do
    [ -x "$fuzzer" ] || continue
    name=$(basename "$fuzzer")
    log=$build/$name.log
    echo "== $name: $seconds s"
    # Recordings are at least 32 KiB; larger inputs let whole packets mutate.
    status=0
    "$fuzzer" -max_total_time="$seconds" -max_len=300000 -rss_limit_mb=4096 -timeout=30 \
        -print_final_stats=1 -artifact_prefix="$build/$name-" "$corpus" "$seeds" \
        >"$log" 2>&1 || status=$?
    grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb|^#[0-9]+.*DONE" "$log" || true
    if [ "$status" -ne 0 ]; then
        tail -60 "$log"
        echo "$name: finding (exit $status); see $log"
        exit "$status"
    fi
    echo "$name: no finding"
done
