#!/usr/bin/env bash
# CPU time of playing a long file, as a share of the audio's duration.
#   bench/playback.sh [BUILD_DIR]        (DURATION=seconds of audio, default 30)
#
# The paced device: there may be no sound card, and ALSA's null and file
# plugins take samples as fast as they come. So the PCM here is ALSA's file
# plugin writing into a named pipe, and bench/paced_reader.py reads that pipe
# at the output's byte rate, as a card would play it. The player's writes
# block on the full pipe, so the run lasts as long as the audio, through the
# whole ALSA path. The reader is a process of its own: its CPU time is not
# counted.
#
# Measured with /usr/bin/time (user + system seconds of tonvert-cli and its
# threads), for "--mode original" (decoding only) and "--mode cd" (decoding,
# resampling to 44100 Hz and the FFT equalizer). The peer: aplay playing the
# same PCM, already decoded into a WAV file by tonvert-cli convert, through
# the same paced device. Goal: tonvert-cli play under 2 % of the duration.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-build}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
duration="${DURATION:-30}"

for tool in ffmpeg aplay python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "playback.sh: $tool is missing (tools/install-deps.sh --bench)" >&2; exit 1; }
done
cmake --build "$build" --target tonvert-cli make_ra_file ra32lpcJ >/dev/null
cli="$build/bin/tonvert-cli"

work=$(mktemp -d)
reader=""
cleanup() {
  if [ -n "$reader" ]; then kill "$reader" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# A long file: a slow sweep through the 14.4 encoder of libavcodec.
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "sine=frequency=440:duration=$duration" \
  -af "vibrato=f=0.5:d=0.5,volume=0.5" -ar 8000 -ac 1 -c:a real_144 -map 0:a -f data "$work/frames.raw"
"$build/tools/make_ra_file" --codec lpcJ --interleaver Int0 --rate 8000 --bits 16 --channels 1 \
  --frame 20 --interleave 1 --coded-frame 20 --bytes-per-minute 60000 --title "Sweep" \
  "$work/frames.raw" "$work/long.ra"

mkfifo "$work/device"
cat >"$work/asound.conf" <<EOF
pcm.tonvert_paced {
  type file
  slave.pcm { type null }
  file "$work/device"
  format "raw"
}
EOF
export ALSA_CONFIG_PATH="$work/asound.conf"

# Field of the WAV header at an offset: little-endian 32 bits.
wav_u32() { od -An -t u4 -j "$2" -N 4 "$1" | tr -d ' '; }

# Runs one player against the paced device; prints "cpu elapsed" in seconds.
measure() {
  local rate=$1
  shift
  python3 "$root/bench/paced_reader.py" "$work/device" "$rate" &
  reader=$!
  /usr/bin/time -f "%U %S %e" -o "$work/time" "$@" >/dev/null
  kill "$reader" 2>/dev/null || true
  wait "$reader" 2>/dev/null || true
  reader=""
  awk '{ printf "%.2f %.2f\n", $1 + $2, $3 }' "$work/time"
}

eq="50 60 40 55 50 45 50 50 60 50 50 1"
verdicts=()
printf "%-32s %9s %9s %9s %8s\n" "player" "audio s" "elapsed s" "cpu s" "cpu %"
for mode in original cd; do
  eq_option=()  # the equalizer shapes only the cd mode
  if [ "$mode" = cd ]; then eq_option=(--eq "$eq"); fi
  "$cli" convert -f --mode "$mode" "${eq_option[@]}" -o "$work/$mode.wav" "$work/long.ra" >/dev/null
  rate=$(wav_u32 "$work/$mode.wav" 28)
  audio=$(awk -v d="$(wav_u32 "$work/$mode.wav" 40)" -v r="$rate" 'BEGIN { printf "%.2f", d / r }')
  for player in tonvert aplay; do
    if [ "$player" = tonvert ]; then
      read -r cpu elapsed < <(measure "$rate" "$cli" play --mode "$mode" "${eq_option[@]}" --device tonvert_paced "$work/long.ra")
      label="tonvert-cli play --mode $mode"
    else
      read -r cpu elapsed < <(measure "$rate" aplay -q -D tonvert_paced "$work/$mode.wav")
      label="aplay (peer), $mode PCM"
    fi
    share=$(awk -v c="$cpu" -v a="$audio" 'BEGIN { printf "%.2f", 100 * c / a }')
    printf "%-32s %9s %9s %9s %8s\n" "$label" "$audio" "$elapsed" "$cpu" "$share"
    if [ "$player" = tonvert ]; then
      verdicts+=("$mode: $(awk -v s="$share" 'BEGIN { print (s < 2 ? "met" : "MISSED") }')")
    fi
  done
done
echo "goal, tonvert-cli play under 2 % of the duration: ${verdicts[*]}"
