#!/usr/bin/env bash
# Four channel graphs of the player (no clock, null renderers) against four ffmpeg processes
# on the same four channel files, both in the same run, each comparison the same work on
# both sides (bench/engine/engine_bench.cpp):
#  - the player's chain (decoder, YV12 to RGB, rotation in mode 1) against ffmpeg
#    converting to the same RGB with the same libswscale conversion and turning a quarter
#    clockwise (-vf format=bgra,transpose=clock -sws_flags bilinear), since the graph does
#    that work on every frame and ffmpeg -f null alone does neither;
#  - the decoder alone (YV12 out) against ffmpeg -f null decoding alone.
# Start-up is counted on both sides, frame counts are checked on both. Threads: each graph
# decodes and streams on one thread (the decoder's default: the player runs one graph
# per camera); each ffmpeg decodes on its default frame threads (usable processors + 1)
# and filters with slice threads. Every comparison is made against ffmpeg with its default threads and
# with -threads 1, since on few processors four processes' frame threads mostly wait on
# each other. On 120 s channels split from a recording like a recorder's (CIF, low
# bitrate, about 20 payloads per packet) and from the VGA synthetic one at 1 Mbit/s.
# Target: every ratio >= 1.0, best of BENCH_ROUNDS (5) interleaved rounds, the min-max
# noise printed. Usage: bench/engine.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
for tool in bin/engine_bench bin/qvr-synth bin/qvr-info bin/quenlo-split bin/quenlo-regsvr \
            lib/libvelmora.so lib/libquenlo-mpeg4.so; do
    if [ ! -e "$build/$tool" ]; then
        echo "engine: $tool is not built in $build; skipped"
        exit 0
    fi
done
if ! command -v ffmpeg >/dev/null; then
    echo "engine: ffmpeg is not installed; skipped"
    exit 0
fi
work=$(mktemp -d "$build/engine-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
export QUENLO_REGISTRY=$work/registry.ini QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy
export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work
"$build/bin/quenlo-regsvr" "$build/lib/libvelmora.so" >/dev/null
"$build/bin/quenlo-regsvr" "$build/lib/libquenlo-mpeg4.so" >/dev/null
rounds=${BENCH_ROUNDS:-5}

engine_case() {
    local name=$1
    shift
    "$build/bin/qvr-synth" --output "$work/four.qvr" "$@" --seconds 120 >/dev/null
    local per
    per=$("$build/bin/qvr-info" "$work/four.qvr" | sed -n 's/^payloads per packet: //p')
    rm -rf "$work/split"
    mkdir -p "$work/split"
    "$build/bin/quenlo-split" --no-sync "$work/four.qvr" "$work/split" >/dev/null 2>&1
    echo "engine, 120 s channels of the $name ($per payloads per packet):"
    (cd "$work" && "$build/bin/engine_bench" "$work/split" $((4 * 120 * 25)) "$rounds")
}

engine_case "recorder-like recording" --recorder-like
engine_case "VGA synthetic recording" --channels 4 --no-audio --width 640 --height 480 --fps 25 \
    --bitrate 1000000
