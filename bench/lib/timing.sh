# Timing helpers the benchmark scripts share (sourced, not run). Times are taken with
# bash's own clock, so no process is started to read it.

# Runs a command with its output thrown away and prints its wall time in nanoseconds;
# fails when the command does.
elapsed_ns() {
    local start=$EPOCHREALTIME
    "$@" >/dev/null 2>&1 || return 1
    local end=$EPOCHREALTIME
    echo $(((${end/./} - ${start/./}) * 1000))
}

# Series of times, one per side: add SIDE NS; best SIDE, worst SIDE.
declare -A series_best=() series_worst=()
add_time() {
    local side=$1 t=$2
    if [ -z "${series_best[$side]:-}" ] || [ "$t" -lt "${series_best[$side]}" ]; then
        series_best[$side]=$t
    fi
    if [ -z "${series_worst[$side]:-}" ] || [ "$t" -gt "${series_worst[$side]}" ]; then
        series_worst[$side]=$t
    fi
}
best() { echo "${series_best[$1]}"; }
worst() { echo "${series_worst[$1]}"; }

# "NAME best B ms (runs B-W ms)"
describe() {
    awk -v n="$1" -v b="${series_best[$1]}" -v w="${series_worst[$1]}" \
        'BEGIN { printf "%s %.0f ms (runs %.0f-%.0f ms)", n, b / 1e6, b / 1e6, w / 1e6 }'
}

# ratio LABEL PEER OURS TARGET: the peer's best time over ours (higher is faster for us),
# with what the noise allows: the peer's worst over our best and its best over our worst.
ratio_line() {
    local label=$1 peer=$2 ours=$3 target=$4
    awk -v l="$label" -v pb="${series_best[$peer]}" -v pw="${series_worst[$peer]}" \
        -v ob="${series_best[$ours]}" -v ow="${series_worst[$ours]}" -v t="$target" 'BEGIN {
        printf "%s: ratio %.2f (target %s; noise %.2f-%.2f)\n", l, pb / ob, t, pb / ow, pw / ob
    }'
}
