#!/usr/bin/env bash
# Four channel graphs of the player (decoder, rotation in mode 1, null renderer, no clock)
# against ffmpeg decoding the same four channel files, both in the same run. Prints
# frames per second and the ratio (target >= 0.75). Usage: bench/engine.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
for tool in bin/engine_bench bin/qvr-synth bin/quenlo-split bin/quenlo-regsvr \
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
export XDG_CONFIG_HOME=$work/config
"$build/bin/qvr-synth" --output "$work/four.qvr" --channels 4 --no-audio --width 640 \
    --height 480 --fps 25 --seconds 20 --bitrate 1000000 >/dev/null
mkdir -p "$work/split"
"$build/bin/quenlo-split" --no-sync "$work/four.qvr" "$work/split" >/dev/null
"$build/bin/quenlo-regsvr" "$build/lib/libvelmora.so" >/dev/null
"$build/bin/quenlo-regsvr" "$build/lib/libquenlo-mpeg4.so" >/dev/null
cd "$work"
"$build/bin/engine_bench" "$work/split" 5
