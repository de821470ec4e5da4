#!/usr/bin/env bash
# Cost of a whole conversion. One long 28.8 file (an hour of 8000 Hz mono,
# as .rm, by default) is converted in one run, the cases taking turns:
#   ours        tonvert-cli convert -f --mode original -o OUT.wav FILE
#   peer        ffmpeg -i FILE OUT.wav
#   peer-null   ffmpeg -i FILE -f null -   (the peer's demuxer and decoder only)
#   module      bench/module_floor: our codec module decoding the same coded
#               frames, in decoding order (the peer's demuxer extracts them),
#               from memory and nothing else: the floor
# Each case runs BENCH_RUNS times; the median wall time is reported, and the
# median processor time (user + system), which a busy machine disturbs less.
#
#   bench/convert.sh [BUILD_DIR]
#   BENCH_MINUTES=60  length of the file   BENCH_RUNS=5  runs per case
#   BENCH_FORMAT=rm   rm or ra             BENCH_CODEC=28_8  28_8 or lpcJ
#
# Goal: ours / peer at most 1.0.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
minutes=${BENCH_MINUTES:-60}
runs=${BENCH_RUNS:-5}
format=${BENCH_FORMAT:-rm}
codec=${BENCH_CODEC:-28_8}
cli=$build/bin/tonvert-cli

if ! command -v ffmpeg >/dev/null; then
  echo "bench/convert.sh: ffmpeg is missing (bash tools/install-deps.sh)" >&2
  exit 1
fi
cmake --build "$build" --target tonvert-cli module_floor ra32$codec >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/tonvert-bench-convert.XXXXXX")
trap 'rm -rf "$work"' EXIT
source=$work/long.$format
tools/make-long-file.sh --minutes "$minutes" --build "$build" "$codec" "$source" >/dev/null
# (fatal only: the peer remarks on the incomplete group at the end of a .ra file)
ffmpeg -hide_banner -nostdin -loglevel fatal -i "$source" -map 0:a -c copy -f data "$work/frames.raw"
case "$codec" in
  28_8) frame_bytes=228 flavor=2 ;;
  lpcJ) frame_bytes=20 flavor=0 ;;
esac

ours() { "$cli" convert -f --mode original -o "$work/ours.wav" "$source"; }
peer() { ffmpeg -hide_banner -nostdin -loglevel error -y -i "$source" "$work/peer.wav"; }
peer_null() { ffmpeg -hide_banner -nostdin -loglevel error -i "$source" -f null -; }
module() { "$build/bench/module_floor" "$build/lib/tonvert/ra32$codec.so" 8000 1 "$flavor" "$frame_bytes" "$work/frames.raw"; }

bench_name=bench/convert.sh
. bench/timing.sh

cases=(ours peer peer_null module)
measure_rounds "$runs" "${cases[@]}"

echo "bench/convert.sh: $minutes minutes of $codec as .$format ($(stat -c %s "$source") bytes), median of $runs runs"
print_times "${cases[@]}"
wall_ratio=$(ratio "$(median <"$work/times.ours")" "$(median <"$work/times.peer")")
cpu_ratio=$(ratio "$(median <"$work/cpu.ours")" "$(median <"$work/cpu.peer")")
verdict=$(verdict "$wall_ratio" 1.0)
echo "  ours / peer: wall $wall_ratio, cpu $cpu_ratio (goal: wall at most 1.0, $verdict)"
