#!/usr/bin/env bash
# Cost and size of FLAC for CD. First a long file (36 minutes by default, as
# .rm) of each input of tools/make-long-file.sh converted by every case
# below, the cases taking turns in each round, so that every round is one
# paired run:
#   flac      tonvert-cli convert --mode cd --format flac
#   peer      ffmpeg -i FILE -ar 44100 -ac 2 -compression_level 5 OUT.flac
#   wav       tonvert-cli convert --mode cd (our WAV conversion)
#   encoder   flac -5 of that WAV, made once before the rounds (the encoder alone)
# Each ratio is the median over the rounds of that round's ratio, of wall
# and of processor time (user + system); the median times are shown beside
# them. Then the sizes: ours beside flac -5 of the same samples.
# Then a batch: many short files of 28.8 converted to FLAC for CD at one job
# per processor by `tonvert-cli batch` and by ffmpeg under xargs -P, in
# paired rounds; with every processor busy, processor time is what counts.
#
#   bench/flac.sh [BUILD_DIR]
#   BENCH_MINUTES=36  length of the file   BENCH_RUNS=5  rounds (paired runs)
#   BENCH_INPUTS="28_8 lpcJ dnet22 dnet48"  inputs of tools/make-long-file.sh, in this order
#   BENCH_BATCH_FILES=60  BENCH_BATCH_MINUTES=3  BENCH_BATCH_RUNS=5  (BENCH_BATCH_FILES=0: no batch)
#   BENCH_JOBS=N (default: the number of processors)
#
# Goals, on every input: flac / peer at most 0.80 (wall); flac / max(wav,
# encoder) at most 1.10 (encoding beside decoding); our size / flac -5's at
# most 1.02. The batch: processor time at most 0.85 of xargs -P ffmpeg's.
# The machine's load average is printed before and after each part.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
minutes=${BENCH_MINUTES:-36}
runs=${BENCH_RUNS:-5}
read -r -a inputs <<<"${BENCH_INPUTS:-28_8 lpcJ dnet22 dnet48}"
batch_files=${BENCH_BATCH_FILES:-60}
batch_minutes=${BENCH_BATCH_MINUTES:-3}
batch_runs=${BENCH_BATCH_RUNS:-5}
jobs=${BENCH_JOBS:-$(nproc)}
cli=$(pwd)/$build/bin/tonvert-cli
case "$build" in /*) cli=$build/bin/tonvert-cli ;; esac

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

# The median over the rounds of cpu.A / cpu.B, round by round.
paired_cpu_ratio() { paste "$work/cpu.$1" "$work/cpu.$2" | awk '{ printf "%.4f\n", $1 / $2 }' | median; }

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
  cpu_to_peer=$(paired_cpu_ratio ours peer)
  beside=$(paired_ratio_of_larger ours wav encoder)
  size=$(ratio "$ours_bytes" "$reference_bytes")
  printf '  flac / peer:                %.3f  (goal: at most 0.80, %s)\n' "$to_peer" "$(verdict "$to_peer" 0.80)"
  printf '  flac / peer, processor:     %.3f\n' "$cpu_to_peer"
  printf '  flac / max(wav, encoder):   %.3f  (goal: at most 1.10, %s)\n' "$beside" "$(verdict "$beside" 1.10)"
  printf '  flac / wav:                 %.3f\n' "$(paired_ratio ours wav)"
  printf '  sizes: ours %d bytes, flac -5 %d bytes, peer %d bytes, WAV %d bytes\n' "$ours_bytes" \
    "$reference_bytes" "$peer_bytes" "$(stat -c %s "$work/reference.wav")"
  printf '  ours / flac -5:             %.3f  (goal: at most 1.02, %s)\n' "$size" "$(verdict "$size" 1.02)"
  summary+=("$(printf '  %-8s %8.3f %-6s %8.3f %8.3f %-6s %8.3f %-6s' "$input" "$to_peer" "$(verdict "$to_peer" 0.80)" \
    "$cpu_to_peer" "$beside" "$(verdict "$beside" 1.10)" "$size" "$(verdict "$size" 1.02)")")
  rm -f "$source" "$work/reference.wav" "$work/flac5.flac"
done

# The batch: the same short file under many names, into an empty folder.
if ((batch_files > 0)); then
  work=$scratch/batch
  mkdir -p "$work/in" "$work/out"
  tools/make-long-file.sh --minutes "$batch_minutes" --build "$build" 28_8 "$work/one.rm" >/dev/null
  for ((i = 0; i < batch_files; ++i)); do cp "$work/one.rm" "$work/in/$(printf 'song%02d.rm' "$i")"; done
  rm "$work/one.rm"
  peer_one() {
    ffmpeg -hide_banner -nostdin -loglevel fatal -y -i "$1" -ar 44100 -ac 2 -compression_level 5 \
      "$2/$(basename "$1" .rm).flac"
  }
  export -f peer_one
  batch_flac() { "$cli" batch --mode cd --format flac --jobs "$jobs" --dest "$work/out" "$work/in"; }
  xargs_flac() {
    printf '%s\0' "$work"/in/*.rm | xargs -0 -P "$jobs" -I{} bash -c 'peer_one "$1" "$2"' _ {} "$work/out"
  }
  after_run() { rm -f "$work"/out/*; }
  batch_load_before=$(cut -d ' ' -f 1-3 /proc/loadavg)
  measure_rounds "$batch_runs" batch_flac xargs_flac
  echo "bench/flac.sh: batch of $batch_files files of $batch_minutes minutes of 28.8 (.rm) to FLAC for CD," \
    "$jobs jobs, $batch_runs paired runs, load average $batch_load_before before, $(cut -d ' ' -f 1-3 /proc/loadavg) after"
  print_times batch_flac xargs_flac
  batch_cpu=$(paired_cpu_ratio batch_flac xargs_flac)
  batch_wall=$(paired_ratio batch_flac xargs_flac)
  printf '  batch / xargs -P, processor: %.3f  (goal: at most 0.85, %s)\n' "$batch_cpu" "$(verdict "$batch_cpu" 0.85)"
  printf '  batch / xargs -P, wall:      %.3f\n' "$batch_wall"
fi

echo "bench/flac.sh: medians of $runs paired runs (goals: flac / peer at most 0.80 in wall time," \
  "flac / max(wav, encoder) at most 1.10, size / flac -5 at most 1.02)"
printf '  %-8s %15s %8s %15s %15s\n' input "flac/peer" "cpu" "flac/max" "size/flac-5"
printf '%s\n' "${summary[@]}"
if ((batch_files > 0)); then
  printf '  batch of %d: processor time %.3f of xargs -P ffmpeg (goal: at most 0.85, %s), wall %.3f\n' \
    "$batch_files" "$batch_cpu" "$(verdict "$batch_cpu" 0.85)" "$batch_wall"
fi
