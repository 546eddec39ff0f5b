#!/usr/bin/env bash
# A screenshot of the real player window under a virtual X server: starts the program on
# a recording (the demo by default), lets it play for a moment and grabs the screen into
# a PNG. Everything per-user (registry, work folders) lives in a temporary folder.
# Usage: scripts/screenshot.sh BUILD_DIR OUTPUT.png [RECORDING] [SECONDS] [STOP_FILE]
# With STOP_FILE the screen is grabbed again every half second, each whole picture
# replacing OUTPUT.png, until STOP_FILE exists or SECONDS have passed: a caller waiting
# for something to appear on screen stops the series once it has seen it.
# QUENLO_WINDOW_SIZE=WIDTHxHEIGHT resizes the window first (with a window manager,
# openbox, and real input through xdotool; "min" for the least size it accepts), and
# writes its size as xdotool reports it to OUTPUT.png.geometry.
# QUENLO_PROGRAM names another program than BUILD_DIR/bin/quenlo (an installed one,
# which then registers its own modules on its first start: nothing is registered here);
# the registry it leaves is copied to OUTPUT.png.registry.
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
size=${QUENLO_WINDOW_SIZE:-}
program=${QUENLO_PROGRAM:-$build/bin/quenlo}
tools=(xvfb-run ffmpeg)
[ -z "$size" ] || tools+=(openbox xdotool)
for tool in "${tools[@]}"; do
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
export XDG_RUNTIME_DIR=$work/run XDG_PICTURES_DIR=$work/pictures
mkdir -p "$XDG_DATA_HOME" "$XDG_STATE_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
if [ -z "${QUENLO_PROGRAM:-}" ]; then
    "$build/bin/quenlo-regsvr" "$build/lib/libvelmora.so" >/dev/null
    "$build/bin/quenlo-regsvr" "$build/lib/libquenlo-mpeg4.so" >/dev/null
fi

# Inside the virtual display: a window manager when the window is to be resized, the
# player in the background, the resize, the grab, then the player's end.
cat >"$work/grab.sh" <<'GRAB'
set -euo pipefail
program=$1 recording=$2 wait_seconds=$3 work=$4 output=$5 stop_file=$6 size=$7
if [ -n "$size" ]; then
    openbox >"$work/openbox.log" 2>&1 &
fi
"$program" "$recording" >"$work/quenlo.log" 2>&1 &
player=$!
if [ -n "$size" ]; then
    window=$(timeout 60 xdotool search --sync --onlyvisible --pid "$player" | head -1)
    if [ "$size" = min ]; then
        xdotool windowsize "$window" 1 1
    else
        xdotool windowsize "$window" "${size%x*}" "${size#*x}"
    fi
    xdotool windowmove "$window" 0 0
    sleep 1
    xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p' >"$output.geometry"
fi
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
if [ -f "$QUENLO_REGISTRY" ]; then
    cp "$QUENLO_REGISTRY" "$output.registry"
fi
kill "$player"
wait "$player" 2>/dev/null || true
GRAB
# xvfb-run -a picks a free display number racily: two runs at once can take the same one
# and one of them fails, so the runs of one user wait for each other here.
lock=${XDG_RUNTIME_DIR:-/tmp}/quenlo-xvfb-$(id -u).lock
(cd "$work" && QT_QPA_PLATFORM=xcb flock "$lock" xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
    bash "$work/grab.sh" "$program" "$recording" "$wait_seconds" "$work" "$output" \
    "$stop_file" "$size")
echo "screenshot: $output"
