#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# make demo: shows what the bundled sample holds, converts it with tonvert-cli
# and says where the WAV file went.
#   tools/demo.sh BUILD_DIR
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-build}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac

cli="$build/bin/tonvert-cli"
sample="$root/samples/sample.ra"
if [ ! -f "$sample" ]; then
  echo "demo: there is no sample to convert: $sample does not exist" >&2
  exit 1
fi

"$cli" info "$sample"
echo
output="$build/demo/sample.wav"
mkdir -p "$(dirname "$output")"
"$cli" convert --force -o "$output" "$sample"  # replaces the WAV of an earlier demo
echo "demo: the WAV file is $output ($(stat -c %s "$output") bytes)"
