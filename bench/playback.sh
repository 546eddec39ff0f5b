#!/usr/bin/env bash
# The player's CPU while it plays four VGA channels in its window, against ffmpeg -re
# decoding the same four channel files, for 20 s each, in the same run (target ratio
# <= 1.5), with the pacing (every frame presented) and the player's resident memory
# (target < 150 MiB). The recording has no sound, so that both sides do the same work.
# Usage: bench/playback.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
for tool in bin/playback_bench bin/qvr-synth bin/qvr-info bin/quenlo-split bin/quenlo-regsvr bin/test.qvr \
            lib/libvelmora.so lib/libquenlo-mpeg4.so; do
    if [ ! -e "$build/$tool" ]; then
        echo "playback: $tool is not built in $build; skipped"
        exit 0
    fi
done
if ! command -v ffmpeg >/dev/null; then
    echo "playback: ffmpeg is not installed; skipped"
    exit 0
fi
work=$(mktemp -d "$build/playback-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
export QUENLO_REGISTRY=$work/registry.ini QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy
export XDG_DATA_HOME=$work/data XDG_STATE_HOME=$work/state XDG_RUNTIME_DIR=$work
export XDG_CONFIG_HOME=$work/config
mkdir -p "$XDG_DATA_HOME" "$XDG_STATE_HOME" "$work/program"
cp "$build/bin/test.qvr" "$work/program/"
"$build/bin/quenlo-regsvr" "$build/lib/libvelmora.so" >/dev/null
"$build/bin/quenlo-regsvr" "$build/lib/libquenlo-mpeg4.so" >/dev/null
seconds=${BENCH_SECONDS:-20}
# Four VGA channels at 1 Mbit/s, a little longer than the stretch measured.
"$build/bin/qvr-synth" --output "$work/four.qvr" --channels 4 --no-audio --width 640 \
    --height 480 --fps 25 --bitrate 1000000 --seconds $((seconds + 10)) >/dev/null
per=$("$build/bin/qvr-info" "$work/four.qvr" | sed -n 's/^payloads per packet: //p')
echo "playback, four VGA channels ($per payloads per packet):"
# The player plays the recording straight from the file; ffmpeg decodes its channel files.
mkdir -p "$work/channels"
"$build/bin/quenlo-split" --no-sync "$work/four.qvr" "$work/channels" >/dev/null
cd "$work"
"$build/bin/playback_bench" "$work/four.qvr" "$work/channels" "$work/program" "$seconds" 25 \
    "${BENCH_ROUNDS:-3}"
