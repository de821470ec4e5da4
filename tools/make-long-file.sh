#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes a long RealAudio file for the benchmarks, an hour by default:
#   28_8  the 28.8 codec: groups of 12 frames of 228 bytes (1.44 s each),
#         interleaved; random payloads, which the codec decodes like any other
#   lpcJ  the 14.4 codec: real frames from libavcodec's encoder (a minute of
#         tones and noise, repeated), one 20-byte frame per 20 ms
# An OUTPUT ending in .rm gives a RealMedia file, anything else a .ra file.
#
#   tools/make-long-file.sh [--minutes N] [--build DIR] 28_8|lpcJ OUTPUT
set -euo pipefail
minutes=60
build=build
while [ $# -gt 2 ]; do
  case "$1" in
    --minutes) minutes=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    *) break ;;
  esac
done
if [ $# -ne 2 ]; then
  echo "usage: tools/make-long-file.sh [--minutes N] [--build DIR] 28_8|lpcJ OUTPUT" >&2
  exit 2
fi
codec=$1
output=$2
root=$(cd "$(dirname "$0")/.." && pwd)
case "$build" in /*) ;; *) build=$root/$build ;; esac
cmake --build "$build" --target make_ra_file >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/tonvert-long-file.XXXXXX")
trap 'rm -rf "$work"' EXIT

case "$codec" in
  28_8)
    groups=$((minutes * 60 * 100 / 144))
    head -c $((groups * 12 * 228)) /dev/urandom >"$work/frames.raw"
    layout=(--interleaver Int4 --interleave 12 --frame 228 --coded-frame 38 --flavor 2
            --bytes-per-minute $((12 * 228 * 60 * 100 / 144)))
    milliseconds_per_group=1440
    ;;
  lpcJ)
    ffmpeg -hide_banner -nostdin -loglevel error -y \
      -f lavfi -i "sine=frequency=440:duration=60" -f lavfi -i "sine=frequency=1250:duration=60" \
      -f lavfi -i "anoisesrc=duration=60:amplitude=0.05:seed=7" \
      -filter_complex "[0][1][2]amix=inputs=3" -ar 8000 -ac 1 -c:a real_144 -f data "$work/minute.raw"
    for ((m = 0; m < minutes; ++m)); do cat "$work/minute.raw"; done >"$work/frames.raw"
    layout=(--interleaver Int0 --interleave 1 --frame 20 --coded-frame 20 --bytes-per-minute 60000)
    milliseconds_per_group=20
    ;;
  *)
    echo "tools/make-long-file.sh: unknown codec $codec (28_8 or lpcJ)" >&2
    exit 2
    ;;
esac

container=()
case "$output" in *.rm) container=(--rm "$milliseconds_per_group") ;; esac
"$build/tools/make_ra_file" --codec "$codec" --rate 8000 --bits 16 --channels 1 "${layout[@]}" \
  --title "Long $codec" --author "TonVert developers" "${container[@]}" "$work/frames.raw" "$output"
echo "wrote $output ($(stat -c %s "$output") bytes, $minutes minutes of $codec)"
