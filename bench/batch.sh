#!/usr/bin/env bash
# Converting a folder. 24 files of 5 minutes of 28.8 each (8000 Hz mono, as
# .rm, by default) are converted into an empty folder by every case below,
# the cases taking turns in each round (paired runs):
#   batch-N    tonvert-cli batch --jobs N, N the number of processors
#   batch-1    tonvert-cli batch --jobs 1
#   ffmpeg     ffmpeg -i FILE OUT.wav for each file, one after another (the
#              way a user converts a folder with the peer)
#   xargs-P    the same ffmpeg runs through xargs -P N (the way an expert does)
# Each ratio is the median over the rounds of that round's ratio.
#
#   bench/batch.sh [BUILD_DIR]
#   BENCH_FILES=24  BENCH_MINUTES=5  BENCH_RUNS=3 (rounds)  BENCH_MODE=original
#   BENCH_JOBS=N (default: the number of processors)
#
# Goals (on 8 or more processors): batch-1 / batch-N at least 0.6 x N;
# batch-N faster than xargs-P.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
files=${BENCH_FILES:-24}
minutes=${BENCH_MINUTES:-5}
runs=${BENCH_RUNS:-3}
mode=${BENCH_MODE:-original}
jobs=${BENCH_JOBS:-$(nproc)}
cli=$(pwd)/$build/bin/tonvert-cli
case "$build" in /*) cli=$build/bin/tonvert-cli ;; esac

if ! command -v ffmpeg >/dev/null; then
  echo "bench/batch.sh: ffmpeg is missing (bash tools/install-deps.sh)" >&2
  exit 1
fi
cmake --build "$build" --target tonvert-cli ra3228_8 >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/tonvert-bench-batch.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/in" "$work/out"
tools/make-long-file.sh --minutes "$minutes" --build "$build" 28_8 "$work/one.rm" >/dev/null
for ((i = 0; i < files; ++i)); do
  name=$(printf 'song%02d.rm' "$i")
  cp "$work/one.rm" "$work/in/$name"
done
rm "$work/one.rm"

peer_one() { ffmpeg -hide_banner -nostdin -loglevel error -y -i "$1" "$2/$(basename "$1" .rm).wav"; }
export -f peer_one

batch_n() { "$cli" batch --mode "$mode" --jobs "$jobs" --dest "$work/out" "$work/in"; }
batch_1() { "$cli" batch --mode "$mode" --jobs 1 --dest "$work/out" "$work/in"; }
ffmpeg_serial() { for f in "$work"/in/*.rm; do peer_one "$f" "$work/out"; done; }
xargs_p() {
  printf '%s\0' "$work"/in/*.rm | xargs -0 -P "$jobs" -I{} bash -c 'peer_one "$1" "$2"' _ {} "$work/out"
}

# Every case starts from an empty destination.
after_run() { rm -f "$work"/out/*; }
bench_name=bench/batch.sh
. bench/timing.sh

load_before=$(cut -d ' ' -f 1-3 /proc/loadavg)
cases=(batch_n batch_1 ffmpeg_serial xargs_p)
measure_rounds "$runs" "${cases[@]}"

echo "bench/batch.sh: $files files of $minutes minutes of 28.8 (.rm), --mode $mode, N = $jobs, $runs paired runs," \
  "$(nproc) processors, load average $load_before before, $(cut -d ' ' -f 1-3 /proc/loadavg) after"
print_times "${cases[@]}"
speedup=$(paired_ratio batch_1 batch_n)
goal=$(awk -v n="$jobs" 'BEGIN { printf "%.1f", 0.6 * n }')
printf '  batch-1 / batch-N:   %.2f  (goal: at least %s, %s)\n' "$speedup" "$goal" \
  "$(awk -v r="$speedup" -v g="$goal" 'BEGIN { print (r >= g) ? "met" : "missed" }')"
versus_xargs=$(paired_ratio batch_n xargs_p)
printf '  batch-N / xargs-P:   %.3f  (goal: below 1.00, %s)\n' "$versus_xargs" "$(verdict "$versus_xargs" 0.9999)"
printf '  batch-N / ffmpeg one after another: %.3f\n' "$(paired_ratio batch_n ffmpeg_serial)"
printf '  batch-1 / ffmpeg one after another: %.3f\n' "$(paired_ratio batch_1 ffmpeg_serial)"
