#!/usr/bin/env bash
# Writes the demo recording with the recorder simulator and prints its analysis.
set -euo pipefail
build=$1
demo=$build/demo/demo.qvr
mkdir -p "$(dirname "$demo")"
"$build/bin/qvr-synth" --channels 4 --audio --seconds 60 --output "$demo"
"$build/bin/qvr-info" "$demo"
