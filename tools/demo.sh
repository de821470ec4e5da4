#!/usr/bin/env bash
# make demo: converts the bundled sample with tonvert-cli and says where the
# WAV file went. Usage: tools/demo.sh BUILD_DIR
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:?usage: tools/demo.sh BUILD_DIR}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac

cli="$build/bin/tonvert-cli"
sample="$root/samples/sample.ra"

if [ ! -x "$cli" ]; then
  echo "demo: $cli is missing; build first (make build)" >&2
  exit 1
fi
if [ ! -f "$sample" ]; then
  echo "demo: there is no sample to convert yet: $sample does not exist" >&2
  exit 1
fi

out_dir="$build/demo"
mkdir -p "$out_dir"
output="$out_dir/sample.wav"

echo "demo: converting $sample"
"$cli" convert -o "$output" "$sample"
echo "demo: the WAV file is $output ($(stat -c %s "$output") bytes)"
