#!/usr/bin/env bash
# Cost and size of FLAC for CD: a long file (36 minutes by default, as .rm,
# of the inputs of bench/cd.sh, 28.8 by default) converted by every case
# below, the cases taking turns in each round, so that every round is one
# paired run:
#   flac      tonvert-cli convert --mode cd --format flac
#   peer      ffmpeg -i FILE -ar 44100 -ac 2 -compression_level 5 OUT.flac
#   wav       tonvert-cli convert --mode cd (our WAV conversion)
#   encoder   flac -5 of that WAV, made once before the rounds (the encoder alone)
# Each ratio is the median over the rounds of that round's ratio; the median
# wall and processor times are shown beside them. Then the sizes: ours
# beside flac -5 of the same samples.
#
#   bench/flac.sh [BUILD_DIR]
#   BENCH_MINUTES=36  length of the file   BENCH_RUNS=5  rounds (paired runs)
#   BENCH_INPUTS="28_8"  inputs of tools/make-long-file.sh, in this order
#
# Goals, on every input: flac / peer at most 0.80; flac / max(wav, encoder)
# at most 1.10 (encoding beside decoding); our size / flac -5's at most 1.02.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
minutes=${BENCH_MINUTES:-36}
runs=${BENCH_RUNS:-5}
read -r -a inputs <<<"${BENCH_INPUTS:-28_8}"
cli=$build/bin/tonvert-cli

for tool in ffmpeg flac; do
  if ! command -v "$tool" >/dev/null; then
    echo "bench/flac.sh: $tool is missing (bash tools/install-deps.sh --bench)" >&2
    exit 1
  fi
done
cmake --build "$build" --target tonvert-cli ra3228_8 ra32lpcJ ra32dnet >/dev/null

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tonvert-bench-flac.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

ours() { "$cli" convert -f --mode cd --format flac -o "$work/out.flac" "$source"; }
peer() { ffmpeg -hide_banner -nostdin -loglevel fatal -y -i "$source" -ar 44100 -ac 2 -compression_level 5 "$work/out.flac"; }
wav() { "$cli" convert -f --mode cd -o "$work/out.wav" "$source"; }
encoder() { flac -5 -f -s -o "$work/out.flac" "$work/reference.wav"; }

# The outputs are removed after every run, so that no run waits for the
# write-back of the one before.
after_run() { rm -f "$work/out.flac" "$work/out.wav"; }
bench_name=bench/flac.sh
. bench/timing.sh

# The median over the rounds of times.A / max(times.B, times.C).
paired_ratio_of_larger() {
  paste "$work/times.$1" "$work/times.$2" "$work/times.$3" |
    awk '{ m = $2 > $3 ? $2 : $3; printf "%.4f\n", $1 / m }' | median
}

cases=(ours peer wav encoder)
summary=()
for input in "${inputs[@]}"; do
  work=$scratch/$input
  mkdir -p "$work"
  source=$work/long.rm
  tools/make-long-file.sh --minutes "$minutes" --build "$build" "$input" "$source" >/dev/null
  "$cli" convert -q -f --mode cd -o "$work/reference.wav" "$source"
  load_before=$(cut -d ' ' -f 1-3 /proc/loadavg)
  measure_rounds "$runs" "${cases[@]}"

  # The sizes, of one more run each.
  ours >/dev/null 2>&1
  ours_bytes=$(stat -c %s "$work/out.flac")
  flac -t -s "$work/out.flac"
  flac -5 -f -s -o "$work/flac5.flac" "$work/reference.wav"
  reference_bytes=$(stat -c %s "$work/flac5.flac")
  peer >/dev/null 2>&1
  peer_bytes=$(stat -c %s "$work/out.flac")
  after_run

  echo "bench/flac.sh: $input, $minutes minutes as .rm ($(stat -c %s "$source") bytes), $runs paired runs," \
    "$(nproc) processors, load average $load_before before, $(cut -d ' ' -f 1-3 /proc/loadavg) after"
  print_times "${cases[@]}"
  to_peer=$(paired_ratio ours peer)
  beside=$(paired_ratio_of_larger ours wav encoder)
  size=$(ratio "$ours_bytes" "$reference_bytes")
  printf '  flac / peer:                %.3f  (goal: at most 0.80, %s)\n' "$to_peer" "$(verdict "$to_peer" 0.80)"
  printf '  flac / max(wav, encoder):   %.3f  (goal: at most 1.10, %s)\n' "$beside" "$(verdict "$beside" 1.10)"
  printf '  flac / wav:                 %.3f\n' "$(paired_ratio ours wav)"
  printf '  sizes: ours %d bytes, flac -5 %d bytes, peer %d bytes, WAV %d bytes\n' "$ours_bytes" \
    "$reference_bytes" "$peer_bytes" "$(stat -c %s "$work/reference.wav")"
  printf '  ours / flac -5:             %.3f  (goal: at most 1.02, %s)\n' "$size" "$(verdict "$size" 1.02)"
  summary+=("$(printf '  %-8s %8.3f %-6s %8.3f %-6s %8.3f %-6s' "$input" "$to_peer" "$(verdict "$to_peer" 0.80)" \
    "$beside" "$(verdict "$beside" 1.10)" "$size" "$(verdict "$size" 1.02)")")
  rm -f "$source" "$work/reference.wav" "$work/flac5.flac"
done

echo "bench/flac.sh: medians of $runs paired runs (goals: flac / peer at most 0.80," \
  "flac / max(wav, encoder) at most 1.10, size / flac -5 at most 1.02)"
printf '  %-8s %15s %15s %15s\n' input "flac/peer" "flac/max" "size/flac-5"
printf '%s\n' "${summary[@]}"
