#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) in build-fuzz, seeds them (small
# simulator recordings of several options, some with extended stream properties objects,
# for the container targets; channel files split from them for the graph target; a few
# INI files for the INI target), and runs each for the given seconds, one after the other.
# Usage: scripts/run-fuzz.sh [SECONDS] [FUZZER...]   (default 60 s, every fuzzer)
set -euo pipefail
seconds=${1:-60}
shift || true
build=${FUZZ_BUILD:-build-fuzz}
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUENLO_FUZZ=ON -DBUILD_TESTING=OFF ${FUZZ_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" --target qvr-synth quenlo-split make_esp_seed qvr_extract_fuzzer \
    qvr_census_fuzzer ini_fuzzer channel_graph_fuzzer

seeds=$build/fuzz-seeds
mkdir -p "$seeds/recordings" "$seeds/ini" "$seeds/channels"
synth=$build/bin/qvr-synth
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
n=0
while read -r options; do
    n=$((n + 1))
    seed=$seeds/recordings/seed$n.qvr
    [ -s "$seed" ] || "$synth" --output "$seed" $options >/dev/null
done <<'SEEDS'
--channels 1 --seconds 0.2 --no-audio
--channels 2 --seconds 0.3 --gop 3 --mid-gop 1
--channels 4 --seconds 0.3 --width 160 --height 128 --audio-definition 3
--channels 2 --seconds 0.4 --zeroed-continuation --width 640 --height 480 --gop 2
--channels 3 --seconds 0.2 --vol-in-stream --stream-objects per-channel --audio-definition 4
--channels 0 --seconds 0.5
--channels 1 --seconds 0.3 --width 640 --height 480 --gop 1 --bitrate 4000000 --audio-definition 0
SEEDS
for i in 2 3 5; do
    "$build/bin/make_esp_seed" "$seeds/recordings/seed$i.qvr" "$seeds/recordings/esp$i.qvr"
done
# Channel files as the split writes them, small ones (few frames) first.
for i in 1 2 4; do
    [ -s "$seeds/channels/seed$i-Video1.qvr" ] && continue
    rm -rf "$build/seed-split"
    mkdir -p "$build/seed-split"
    "$build/bin/quenlo-split" --no-sync "$seeds/recordings/seed$i.qvr" "$build/seed-split" >/dev/null
    cp "$build/seed-split/Video1.qvr" "$seeds/channels/seed$i-Video1.qvr"
done
rm -rf "$build/seed-split"
printf '[SYS_SETTING]\r\niSupportAVSyncFunc=1\r\n' >"$seeds/ini/config.ini"
printf '[PelvorMediaPlayer]\nRotation = 0x6\n\n[other]\nkey=value ; not a comment\n' \
    >"$seeds/ini/rotate.ini"
printf '[CLSID\\{731C6E75-2B13-4C5F-9FDC-AE91C059419E}\\InprocServer32]\n@=/usr/lib/velmora.so\nThreadingModel=Both\n' \
    >"$seeds/ini/registry.ini"

fuzzers=("$@")
if [ ${#fuzzers[@]} -eq 0 ]; then
    for fuzzer in "$build"/bin/*_fuzzer; do
        [ -x "$fuzzer" ] && fuzzers+=("$(basename "$fuzzer")")
    done
fi
for name in "${fuzzers[@]}"; do
    fuzzer=$build/bin/$name
    log=$build/$name.log
    corpus=$build/corpus-$name
    mkdir -p "$corpus"
    case $name in
    ini_*) seed_dir=$seeds/ini ;;
    channel_*) seed_dir=$seeds/channels ;;
    *) seed_dir=$seeds/recordings ;;
    esac
    echo "== $name: $seconds s"
    # Recordings are at least 32 KiB; larger inputs let whole packets mutate.
    status=0
    "$fuzzer" -max_total_time="$seconds" -max_len=300000 -rss_limit_mb=4096 -timeout=30 \
        -print_final_stats=1 -artifact_prefix="$build/$name-" "$corpus" "$seed_dir" \
        >"$log" 2>&1 || status=$?
    grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb|^#[0-9]+.*DONE" "$log" || true
    if [ "$status" -ne 0 ]; then
        tail -60 "$log"
        echo "$name: finding (exit $status); see $log"
        exit "$status"
    fi
    echo "$name: no finding"
done
