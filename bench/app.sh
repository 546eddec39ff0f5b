#!/usr/bin/env bash
# The player's window from loading a four-channel recording of about 200 MB to the first
# picture in all four panes, against quenlo-split splitting the same recording alone, in
# the same run, on a recording like a recorder's (CIF, low bitrate, sound, about 20
# payloads per packet, written one packet per write) and on the VGA synthetic one. The
# window reads recordings straight (no split before playing); bench/launch.sh holds its
# load against the recording's size. Usage: bench/app.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
for tool in bin/app_bench bin/qvr-synth bin/qvr-info bin/quenlo-split bin/quenlo-regsvr bin/test.qvr \
            lib/libvelmora.so lib/libquenlo-mpeg4.so; do
    if [ ! -e "$build/$tool" ]; then
        echo "app: $tool is not built in $build; skipped"
        exit 0
    fi
done
work=$(mktemp -d "$build/app-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
export QUENLO_REGISTRY=$work/registry.ini QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy
export XDG_DATA_HOME=$work/data XDG_STATE_HOME=$work/state XDG_RUNTIME_DIR=$work
export XDG_CONFIG_HOME=$work/config
mkdir -p "$XDG_DATA_HOME" "$XDG_STATE_HOME" "$work/program"
cp "$build/bin/test.qvr" "$work/program/"
"$build/bin/quenlo-regsvr" "$build/lib/libvelmora.so" >/dev/null
"$build/bin/quenlo-regsvr" "$build/lib/libquenlo-mpeg4.so" >/dev/null
rounds=${BENCH_ROUNDS:-5}

app_case() {
    local name=$1
    shift
    "$build/bin/qvr-synth" --output "$work/four.qvr" "$@" >/dev/null
    local per
    per=$("$build/bin/qvr-info" "$work/four.qvr" | sed -n 's/^payloads per packet: //p')
    echo "app, $name ($per payloads per packet):"
    (cd "$work" && "$build/bin/app_bench" "$work/four.qvr" "$work/program" \
        "$build/bin/quenlo-split" "$rounds")
}

# About 200 MB each.
app_case "recorder-like recording" --recorder-like --seconds 1250
app_case "VGA synthetic recording" --channels 4 --width 640 --height 480 --bitrate 4000000 \
    --gop 25 --seconds 100
