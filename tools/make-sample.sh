#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes samples/sample.ra: a few seconds of a synthesized tune, encoded with
# the 14.4 encoder of libavcodec and wrapped into a .ra file by make_ra_file.
#   tools/make-sample.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" --target make_ra_file >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Four notes of a rising arpeggio, one second each, with a soft fade.
ffmpeg -hide_banner -loglevel error -y \
  -f lavfi -i "sine=frequency=262:duration=1" -f lavfi -i "sine=frequency=330:duration=1" \
  -f lavfi -i "sine=frequency=392:duration=1" -f lavfi -i "sine=frequency=523:duration=1" \
  -filter_complex "[0][1][2][3]concat=n=4:v=0:a=1,volume=0.5,afade=t=out:st=3.5:d=0.5" \
  -ar 8000 -ac 1 -c:a real_144 -map_metadata -1 -f data "$work/frames.raw"

"$build/tools/make_ra_file" --codec lpcJ --interleaver Int0 --rate 8000 --bits 16 --channels 1 \
  --frame 20 --interleave 1 --coded-frame 20 --bytes-per-minute 60000 \
  --title "Arpeggio in C" --author "TonVert developers" --copyright "(C) 2026 TonVert, free to use" \
  "$work/frames.raw" samples/sample.ra
echo "wrote samples/sample.ra ($(stat -c %s samples/sample.ra) bytes)"
