#!/usr/bin/env bash
# Many small files: 400 files of 3 s of 14.4 each (8000 Hz mono .ra, real
# frames of libavcodec's encoder), where what each conversion does before its
# first packet weighs most. Both cases convert the folder into an empty one,
# taking turns in each round (paired runs):
#   batch     tonvert-cli batch --jobs N, N the number of processors
#   xargs-P   ffmpeg -i FILE OUT.wav for each file through xargs -P N
# and, on the first M of the files, one at a time:
#   batch-1   tonvert-cli batch --jobs 1
#   loop      a shell loop of tonvert-cli convert over the same files
#   batch-1-crowded  batch-1 into a folder that holds BENCH_CROWD other files
#                    (20,000 by default): the batch reads it once, not once a file
#
#   bench/small-files.sh [BUILD_DIR]
#   BENCH_FILES=400  BENCH_RUNS=5 (rounds)  BENCH_JOBS=N (default: the number of processors)
#   BENCH_SERIAL_FILES=M (default 200)  BENCH_CROWD=20000
#
# Goals: batch / xargs-P at most 0.35; batch-1 / loop at most 1.0;
# batch-1-crowded / batch-1 at most 1.05.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
files=${BENCH_FILES:-400}
runs=${BENCH_RUNS:-5}
jobs=${BENCH_JOBS:-$(nproc)}
serial_files=${BENCH_SERIAL_FILES:-200}
crowd=${BENCH_CROWD:-20000}
cli=$(pwd)/$build/bin/tonvert-cli
case "$build" in /*) cli=$build/bin/tonvert-cli ;; esac

if ! command -v ffmpeg >/dev/null; then
  echo "bench/small-files.sh: ffmpeg is missing (bash tools/install-deps.sh)" >&2
  exit 1
fi
cmake --build "$build" --target tonvert-cli ra32lpcJ make_ra_file >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/tonvert-bench-small.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/in" "$work/in1" "$work/out" "$work/crowded"
(cd "$work/crowded" && seq -f 'other%05g.wav' 1 "$crowd" | xargs touch)
ffmpeg -hide_banner -nostdin -loglevel error -y -f lavfi -i "sine=frequency=440:duration=3" -map 0:a \
  -ar 8000 -ac 1 -c:a real_144 -f data "$work/frames.raw"
"$build/tools/make_ra_file" --codec lpcJ --rate 8000 --bits 16 --channels 1 --interleaver Int0 --interleave 1 \
  --frame 20 --coded-frame 20 --bytes-per-minute 60000 --title "Small" "$work/frames.raw" "$work/one.ra" >/dev/null
for ((i = 0; i < files; ++i)); do cp "$work/one.ra" "$work/in/$(printf 'clip%04d.ra' "$i")"; done
for ((i = 0; i < serial_files && i < files; ++i)); do
  ln "$work/in/$(printf 'clip%04d.ra' "$i")" "$work/in1/"
done
rm "$work/one.ra" "$work/frames.raw"

batch() { "$cli" batch --quiet --jobs "$jobs" --dest "$work/out" "$work/in"; }
xargs_p() {
  (cd "$work/in" && printf '%s\0' *.ra | xargs -0 -P "$jobs" -I{} \
    ffmpeg -hide_banner -nostdin -loglevel error -y -i {} "$work/out/{}.wav")
}
batch_1() { "$cli" batch --quiet --jobs 1 --dest "$work/out" "$work/in1"; }
batch_1_crowded() { "$cli" batch --quiet --jobs 1 --dest "$work/crowded" "$work/in1"; }
loop() {
  local f name
  for f in "$work/in1"/*.ra; do
    name=${f##*/}
    "$cli" convert --quiet -o "$work/out/${name%.ra}.wav" -- "$f"
  done
}

after_run() {
  find "$work/out" -type f -delete
  rm -f "$work/crowded"/clip*.wav
}
bench_name=bench/small-files.sh
. bench/timing.sh

load_before=$(cut -d ' ' -f 1-3 /proc/loadavg)
cases=(batch xargs_p batch_1 loop batch_1_crowded)
measure_rounds "$runs" "${cases[@]}"

echo "bench/small-files.sh: $files files of 3 s of 14.4 (.ra), N = $jobs, $serial_files one at a time," \
  "$crowd files in the crowded folder, $runs paired runs, $(nproc) processors," \
  "load average $load_before before, $(cut -d ' ' -f 1-3 /proc/loadavg) after"
print_times "${cases[@]}"
r=$(paired_ratio batch xargs_p)
printf '  batch / xargs-P:   %.3f  (goal: at most 0.35, %s)\n' "$r" "$(verdict "$r" 0.35)"
r=$(paired_ratio batch_1 loop)
printf '  batch-1 / loop:    %.3f  (goal: at most 1.00, %s)\n' "$r" "$(verdict "$r" 1.00)"
r=$(paired_ratio batch_1_crowded batch_1)
printf '  batch-1-crowded / batch-1: %.3f  (goal: at most 1.05, %s)\n' "$r" "$(verdict "$r" 1.05)"
