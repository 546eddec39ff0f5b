#!/usr/bin/env bash
# Line coverage of player/container reached by the container fuzzers' corpora (left in
# build-fuzz by scripts/run-fuzz.sh): the targets are built again with source-based
# coverage in build-fuzz-cov, every corpus file and seed is run once, and llvm-cov reports.
# Usage: scripts/fuzz-coverage.sh
set -euo pipefail
fuzz=${FUZZ_BUILD:-build-fuzz}
build=build-fuzz-cov
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUENLO_FUZZ=ON -DQUENLO_FUZZ_COVERAGE=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --target qvr_extract_fuzzer qvr_census_fuzzer
rm -rf "$build/profiles"
mkdir -p "$build/profiles"
objects=("$build/bin/qvr_extract_fuzzer" -object "$build/bin/qvr_census_fuzzer")
for name in qvr_extract_fuzzer qvr_census_fuzzer; do
    LLVM_PROFILE_FILE="$build/profiles/$name-%p.profraw" ASAN_OPTIONS=detect_leaks=0 \
        "$build/bin/$name" -runs=0 "$fuzz/corpus-$name" "$fuzz/fuzz-seeds/recordings" \
        >"$build/$name-coverage.log" 2>&1
done
llvm-profdata merge -sparse "$build"/profiles/*.profraw -o "$build/fuzz.profdata"
llvm-cov report -instr-profile="$build/fuzz.profdata" "${objects[@]}" \
    "$PWD/player/container" | tail -n +1
