#!/usr/bin/env bash
# Registers the player's modules into the user's registry and opens the player on the
# demo recording that the build wrote.
set -euo pipefail
build=$1
"$build/bin/quenlo-regsvr" "$build/lib/libvelmora.so" >/dev/null
"$build/bin/quenlo-regsvr" "$build/lib/libquenlo-mpeg4.so" >/dev/null
exec "$build/bin/quenlo" "$build/demo/demo.qvr"
