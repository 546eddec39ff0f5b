#!/usr/bin/env bash
# Runs every benchmark script of bench/ against one build tree.
set -euo pipefail
build=$1
for script in bench/*.sh; do
    [ -e "$script" ] || continue
    echo "== $script"
    bash "$script" "$build"
done
