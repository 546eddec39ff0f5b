#!/usr/bin/env bash
# The player's window from loading a recorder-like recording to the first picture in all
# four panes, for 100 MB, 1 GiB and 4 GiB against 1 MB in the same run (target ratio
# <= 1.5); seek to picture at ten random positions of the largest (worst case); and the
# disk the program's files take while it is open (target < 1 % of the recording). The
# recordings are made once and kept in $QUENLO_BENCH_CACHE (default BUILD_DIR/bench-cache)
# until the simulator changes; BENCH_SKIP_4G=1 leaves the 4 GiB one out. BENCH_COLD=1
# measures one round with every recording's pages dropped from the page cache first.
# Usage: bench/launch.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
for tool in bin/launch_bench bin/qvr-synth bin/quenlo-regsvr bin/test.qvr lib/libvelmora.so \
            lib/libquenlo-mpeg4.so; do
    if [ ! -e "$build/$tool" ]; then
        echo "launch: $tool is not built in $build; skipped"
        exit 0
    fi
done
cache=${QUENLO_BENCH_CACHE:-$build/bench-cache}
mkdir -p "$cache"
work=$(mktemp -d "$build/launch-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
# Everything the program could write goes under one watched folder.
watched=$work/watched
export QUENLO_REGISTRY=$work/registry.ini QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy
export XDG_DATA_HOME=$watched/data XDG_STATE_HOME=$watched/state XDG_CACHE_HOME=$watched/cache
export TMPDIR=$watched/tmp XDG_RUNTIME_DIR=$work XDG_CONFIG_HOME=$work/config
mkdir -p "$XDG_DATA_HOME" "$XDG_STATE_HOME" "$XDG_CACHE_HOME" "$TMPDIR" "$work/program"
cp "$build/bin/test.qvr" "$work/program/"
"$build/bin/quenlo-regsvr" "$build/lib/libvelmora.so" >/dev/null
"$build/bin/quenlo-regsvr" "$build/lib/libquenlo-mpeg4.so" >/dev/null
rounds=${BENCH_ROUNDS:-3}

# A recorder-like recording of about `bytes`, made once per build of the simulator.
recording() {
    local name=$1 bytes=$2
    local stamp
    stamp=$(stat -c %Y "$build/bin/qvr-synth")
    local file=$cache/recorder-$name-$stamp.qvr
    if [ ! -e "$file" ]; then
        rm -f "$cache"/recorder-"$name"-*.qvr
        # The recorder-like mode writes about 164 300 bytes a second.
        local seconds=$((bytes / 164300 + 1))
        "$build/bin/qvr-synth" --output "$file.tmp" --recorder-like --seconds "$seconds" \
            >/dev/null
        mv "$file.tmp" "$file"
    fi
    echo "$file"
}

files=("$(recording 1M $((1 << 20)))" "$(recording 100M $((100 << 20)))"
       "$(recording 1G $((1 << 30)))")
if [ "${BENCH_SKIP_4G:-0}" != 1 ]; then
    files+=("$(recording 4G $((4 << 30)))")
fi
cache_state="page cache warm"
if [ "${BENCH_COLD:-0}" = 1 ]; then
    rounds=1
    cache_state="page cache cold"
    for file in "${files[@]}"; do
        dd if="$file" iflag=nocache count=0 status=none
    done
fi
echo "launch, recorder-like recordings ($rounds rounds, $cache_state):"
(cd "$work" && "$build/bin/launch_bench" "$work/program" "$rounds" "$watched" "${files[@]}")
