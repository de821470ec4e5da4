#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes a long RealAudio file for the benchmarks, an hour by default:
#   28_8  the 28.8 codec: groups of 12 frames of 228 bytes (1.44 s each),
#         interleaved; random payloads, which the codec decodes like any other
#   lpcJ  the 14.4 codec: real frames from libavcodec's encoder (a minute of
#         tones and noise, repeated), one 20-byte frame per 20 ms
#   dnet48  AC-3 at 48000 Hz stereo from libavcodec's encoder (192 kb/s, a
#         minute repeated), words byte-swapped, one 768-byte frame per 32 ms
#   dnet22  AC-3 at 22050 Hz mono: the encoder's 44100 Hz frames (96 kb/s)
#         with the bitstream id raised from 8 to 9, the half rate, where
#         they play twice as long at 48 kb/s (30 s of them a minute), cut
#         into 348-byte stream frames that the coded frames straddle
# Each file holds the minutes asked for, to the last whole frame or group,
# and its header's bit rate is that of its frames; a .rm file's PROP and
# MDPR state it with the packet sizes and the duration.
# An OUTPUT ending in .rm gives a RealMedia file, anything else a .ra file.
#
#   tools/make-long-file.sh [--minutes N] [--build DIR] 28_8|lpcJ|dnet48|dnet22 OUTPUT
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
  echo "usage: tools/make-long-file.sh [--minutes N] [--build DIR] 28_8|lpcJ|dnet48|dnet22 OUTPUT" >&2
  exit 2
fi
codec=$1
output=$2
root=$(cd "$(dirname "$0")/.." && pwd)
case "$build" in /*) ;; *) build=$root/$build ;; esac
cmake --build "$build" --target make_ra_file >/dev/null

# SECONDS of tones and noise from the lavfi sources; the rest of the
# arguments give the rate, channels and encoder.
tones() {
  local seconds=$1
  shift
  ffmpeg -hide_banner -nostdin -loglevel error -y \
    -f lavfi -i "sine=frequency=440:duration=$seconds" -f lavfi -i "sine=frequency=1250:duration=$seconds" \
    -f lavfi -i "anoisesrc=duration=$seconds:amplitude=0.05:seed=7" \
    -filter_complex "[0][1][2]amix=inputs=3" "$@"
}

# AC-3 as dnet stores it: every 16-bit word byte-swapped; with --half-rate,
# each frame (sizes from ffprobe) announces the half rate first.
dnet_frames() {
  local half=$1 input=$2 output=$3
  ffprobe -v error -show_entries packet=size -of csv=p=0 "$input" >"$input.sizes"
  python3 - "$half" "$input" "$input.sizes" "$output" <<'PYTHON'
import sys
half, source, sizes, output = sys.argv[1] == "1", sys.argv[2], sys.argv[3], sys.argv[4]
data = bytearray(open(source, "rb").read())
if half:
    offset = 0
    for size in map(int, open(sizes).read().split()):
        data[offset + 5] = (9 << 3) | (data[offset + 5] & 7)
        offset += size
    assert offset == len(data)
data[0::2], data[1::2] = data[1::2], data[0::2]
open(output, "wb").write(data)
PYTHON
}

# The frames of minute.raw, once for every minute, to frames.raw, cut to
# BYTES_PER_MINUTE for every minute (the encoder's frames run a little past
# the minute), then to whole stream frames of FRAME bytes.
repeat_minute() {
  local bytes_per_minute=$1 frame=$2
  for ((m = 0; m < minutes; ++m)); do cat "$work/minute.raw"; done >"$work/frames.raw"
  truncate -s $((minutes * bytes_per_minute / frame * frame)) "$work/frames.raw"
}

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
    tones 60 -ar 8000 -ac 1 -c:a real_144 -f data "$work/minute.raw"
    repeat_minute 60000 20
    layout=(--interleaver Int0 --interleave 1 --frame 20 --coded-frame 20 --bytes-per-minute 60000)
    milliseconds_per_group=20
    ;;
  dnet48)
    codec_name=dnet
    tones 60 -ar 48000 -ac 2 -c:a ac3 -b:a 192k -f ac3 "$work/minute.ac3"
    dnet_frames 0 "$work/minute.ac3" "$work/minute.raw"
    repeat_minute 1440000 768
    layout=(--rate 48000 --channels 2 --interleaver Int0 --interleave 1 --frame 768 --coded-frame 768
            --bytes-per-minute 1440000)
    milliseconds_per_group=32
    ;;
  dnet22)
    codec_name=dnet
    # 30 s at 44100 Hz play for a minute at the half rate.
    tones 30 -ar 44100 -ac 1 -c:a ac3 -b:a 96k -f ac3 "$work/minute.ac3"
    dnet_frames 1 "$work/minute.ac3" "$work/minute.raw"
    repeat_minute 360000 348
    layout=(--rate 22050 --channels 1 --interleaver Int0 --interleave 1 --frame 348 --coded-frame 348 --flavor 4
            --bytes-per-minute 360000)
    milliseconds_per_group=58
    ;;
  *)
    echo "tools/make-long-file.sh: unknown codec $codec (28_8, lpcJ, dnet48 or dnet22)" >&2
    exit 2
    ;;
esac

container=()
case "$output" in *.rm) container=(--rm "$milliseconds_per_group") ;; esac
"$build/tools/make_ra_file" --codec "${codec_name:-$codec}" --rate 8000 --bits 16 --channels 1 "${layout[@]}" \
  --title "Long $codec" --author "TonVert developers" "${container[@]}" "$work/frames.raw" "$output"
bytes_per_minute=$(printf '%s\n' "${layout[@]}" | sed -n '/^--bytes-per-minute$/{n;p}')
seconds=$(awk -v b="$(stat -c %s "$work/frames.raw")" -v m="$bytes_per_minute" 'BEGIN { printf "%.3f", b * 60 / m }')
echo "wrote $output ($(stat -c %s "$output") bytes, $seconds s of $codec at $((bytes_per_minute * 8 / 60)) b/s)"
