#!/usr/bin/env bash
# Cost of "Resample for CD". One long 14.4 file (an hour of 8000 Hz mono by
# default) is converted three times in one run:
#   original  --mode original
#   cd        --mode cd, equalizer off
#   cd+eq     --mode cd --eq with a curve well away from neutral
# and the equalized run is set against a peer chain doing the same work:
# ffmpeg decodes the file to WAV, then sox resamples it to 44100 Hz stereo
# through the preamp and ten equalizer effects of the same gains.
#
#   bench/cd.sh [BUILD_DIR]
#   BENCH_MINUTES=60  length of the file      BENCH_RUNS=3  runs per case (best kept)
#
# Goals: cd+eq costs at most 30 % over original; cd+eq beats the peer chain.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
minutes=${BENCH_MINUTES:-60}
runs=${BENCH_RUNS:-3}
cli=$build/bin/tonvert-cli

for tool in ffmpeg sox; do
  if ! command -v "$tool" >/dev/null; then
    echo "bench/cd.sh: $tool is missing (bash tools/install-deps.sh --bench)" >&2
    exit 1
  fi
done
cmake --build "$build" --target tonvert-cli make_ra_file >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/tonvert-bench-cd.XXXXXX")
trap 'rm -rf "$work"' EXIT

# A minute of a two-tone signal with some noise, encoded by libavcodec's 14.4
# encoder, repeated to the length asked for and wrapped into a .ra file.
ffmpeg -hide_banner -loglevel error -y \
  -f lavfi -i "sine=frequency=440:duration=60" -f lavfi -i "sine=frequency=1250:duration=60" \
  -f lavfi -i "anoisesrc=duration=60:amplitude=0.05:seed=7" \
  -filter_complex "[0][1][2]amix=inputs=3" -ar 8000 -ac 1 -c:a real_144 -f data "$work/minute.raw"
for ((m = 0; m < minutes; ++m)); do cat "$work/minute.raw"; done >"$work/frames.raw"
"$build/tools/make_ra_file" --codec lpcJ --interleaver Int0 --rate 8000 --bits 16 --channels 1 \
  --frame 20 --interleave 1 --coded-frame 20 --bytes-per-minute 60000 --title "Bench" \
  "$work/frames.raw" "$work/long.ra"
rm -f "$work/minute.raw" "$work/frames.raw"

# The equalizer text: preamp, 8 kHz, 60 Hz, 500 Hz, 4 kHz, 2 kHz, 250 Hz,
# 1 kHz, 175 Hz, 16 kHz, 100 Hz, enabled.
eq="55 60 70 45 40 65 55 35 60 30 70 1"

# The same gains for sox, in dB: position p gives e^(2x) above 50 and e^(4x)
# below, x = (p - 50) / 50.
read -r -a position <<<"$eq"
decibels() {
  awk -v p="$1" 'BEGIN { x = (p - 50) * 0.02; g = x > 0 ? exp(2 * x) : exp(4 * x); printf "%.2f", 20 * log(g) / log(10) }'
}
frequency=(0 8000 60 500 4000 2000 250 1000 175 16000 100)
# The rate effect first, so that sox equalizes at 44100 Hz in one channel,
# as the resampler does, and doubles the channel at the end.
peer_effects=(rate 44100 gain "$(decibels "${position[0]}")")
for band in 2 10 8 6 3 7 5 4 1 9; do  # rising frequency
  peer_effects+=(equalizer "${frequency[$band]}" 1o "$(decibels "${position[$band]}")")
done

# Best wall-clock time of `runs` runs of a command that writes $work/NAME.wav,
# in seconds. The WAV file is measured and removed after every run, so that
# no run waits for the write-back of the one before.
best_of() {
  local name=$1 best="" start end took
  shift
  for ((r = 0; r < runs; ++r)); do
    start=$(date +%s.%N)
    "$@" >/dev/null 2>"$work/stderr" || { cat "$work/stderr" >&2; echo "bench/cd.sh: failed: $*" >&2; exit 1; }
    end=$(date +%s.%N)
    took=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
    if [ -z "$best" ] || awk -v t="$took" -v b="$best" 'BEGIN { exit !(t < b) }'; then best=$took; fi
    stat -c %s "$work/$name.wav" >"$work/$name.size"
    rm -f "$work"/*.wav
  done
  echo "$best"
}

peer_chain() {
  ffmpeg -hide_banner -loglevel error -y -i "$work/long.ra" "$work/peer-in.wav"
  sox "$work/peer-in.wav" -r 44100 -c 2 "$work/peer.wav" "${peer_effects[@]}"
}

echo "file: $minutes minutes of 14.4 (8000 Hz mono), $(stat -c %s "$work/long.ra") bytes; best of $runs runs"
original=$(best_of original "$cli" convert --mode original -o "$work/original.wav" "$work/long.ra")
cd_off=$(best_of cd "$cli" convert --mode cd -o "$work/cd.wav" "$work/long.ra")
cd_eq=$(best_of cd-eq "$cli" convert --mode cd --eq "$eq" -o "$work/cd-eq.wav" "$work/long.ra")
peer=$(best_of peer peer_chain)

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
printf '%-10s %8s s\n' original "$original" cd "$cd_off" cd+eq "$cd_eq" peer "$peer"
echo "cd / original:        $(ratio "$cd_off" "$original")"
echo "cd+eq / original:     $(ratio "$cd_eq" "$original")   (goal: at most 1.30)"
echo "cd+eq / cd:           $(ratio "$cd_eq" "$cd_off")"
echo "cd+eq / peer chain:   $(ratio "$cd_eq" "$peer")   (goal: below 1.00)"
echo "WAV sizes: original $(cat "$work/original.size"), cd $(cat "$work/cd.size"), cd+eq $(cat "$work/cd-eq.size"), peer $(cat "$work/peer.size") bytes"
