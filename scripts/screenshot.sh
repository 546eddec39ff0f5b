#!/usr/bin/env bash
# A screenshot of the real player window under a virtual X server: starts the program on
# a recording (the demo by default), lets it play for a moment and grabs the screen into
# a PNG. Everything per-user (registry, work folders) lives in a temporary folder.
# Usage: scripts/screenshot.sh BUILD_DIR OUTPUT.png [RECORDING] [SECONDS] [STOP_FILE]
# With STOP_FILE the screen is grabbed again every half second, each whole picture
# replacing OUTPUT.png, until STOP_FILE exists or SECONDS have passed: a caller waiting
# for something to appear on screen stops the series once it has seen it.
set -euo pipefail
if [ $# -lt 2 ]; then
    echo "usage: $0 BUILD_DIR OUTPUT.png [RECORDING] [SECONDS] [STOP_FILE]" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
output=$(realpath -m "$2")
recording=${3:-$build/demo/demo.qvr}
wait_seconds=${4:-4}
stop_file=${5:+$(realpath -m "$5")}
for tool in xvfb-run ffmpeg; do
    if ! command -v "$tool" >/dev/null; then
        echo "screenshot: $tool is not installed" >&2
        exit 3
    fi
done
if [ ! -e "$recording" ]; then
    if [ -n "${3:-}" ]; then
        echo "screenshot: no recording $recording" >&2
        exit 2
    fi
    mkdir -p "$(dirname "$recording")"
    "$build/bin/qvr-synth" --channels 4 --audio --seconds 60 --output "$recording" >/dev/null
fi
recording=$(realpath "$recording")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QUENLO_REGISTRY=$work/registry.ini SDL_AUDIODRIVER=dummy
export XDG_DATA_HOME=$work/data XDG_STATE_HOME=$work/state XDG_CONFIG_HOME=$work/config
export XDG_RUNTIME_DIR=$work/run
mkdir -p "$XDG_DATA_HOME" "$XDG_STATE_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
"$build/bin/quenlo-regsvr" "$build/lib/libvelmora.so" >/dev/null
"$build/bin/quenlo-regsvr" "$build/lib/libquenlo-mpeg4.so" >/dev/null

# Inside the virtual display: the player in the background, the grab, then the player's end.
cat >"$work/grab.sh" <<'GRAB'
set -euo pipefail
build=$1 recording=$2 wait_seconds=$3 work=$4 output=$5 stop_file=$6
"$build/bin/quenlo" "$recording" >"$work/quenlo.log" 2>&1 &
player=$!
still_running() {
    if ! kill -0 "$player" 2>/dev/null; then
        echo "screenshot: the player ended early:" >&2
        cat "$work/quenlo.log" >&2
        exit 1
    fi
}
grab() {
    ffmpeg -nostdin -v error -y -f x11grab -video_size 1280x1024 -i "$DISPLAY" -frames:v 1 "$1"
}
if [ -z "$stop_file" ]; then
    sleep "$wait_seconds"
    still_running
    grab "$output"
else
    partial="${output%.*}.part.png"
    end=$((SECONDS + wait_seconds))
    while [ ! -e "$stop_file" ] && [ "$SECONDS" -lt "$end" ]; do
        still_running
        grab "$partial"
        mv -f "$partial" "$output"
        sleep 0.5
    done
fi
kill "$player"
wait "$player" 2>/dev/null || true
GRAB
(cd "$work" && QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
    bash "$work/grab.sh" "$build" "$recording" "$wait_seconds" "$work" "$output" "$stop_file")
echo "screenshot: $output"
