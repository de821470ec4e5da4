#!/usr/bin/env bash
# A DATA chunk of zeros: a sparse file of 4 GiB whose DATA chunk declares
# all of it, the header chunks of a 14.4 .rm written by ffmpeg in front. The
# cases take turns:
#   info        tonvert-cli info FILE
#   convert     tonvert-cli convert -f --mode original -o OUT.wav FILE
#   cd_mode     tonvert-cli convert -f --mode cd -o OUT.wav FILE
#   peer        ffmpeg -i FILE -f null -   (the peer's demuxer over the same zeros)
# Each case runs BENCH_RUNS times; the median wall time is reported, and the
# median processor time (user + system).
#
#   bench/zeros.sh [BUILD_DIR]
#   BENCH_GIB=4  size of the file   BENCH_RUNS=3  runs per case
#
# Goals: info at most 3 s, convert at most 6 s (at 4 GiB); the ratios to the
# peer are printed beside them.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
gib=${BENCH_GIB:-4}
runs=${BENCH_RUNS:-3}
cli=$build/bin/tonvert-cli

if ! command -v ffmpeg >/dev/null; then
  echo "bench/zeros.sh: ffmpeg is missing (bash tools/install-deps.sh)" >&2
  exit 1
fi
cmake --build "$build" --target tonvert-cli ra32lpcJ >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/tonvert-bench-zeros.XXXXXX")
trap 'rm -rf "$work"' EXIT
source=$work/zeros.rm
ffmpeg -hide_banner -nostdin -loglevel error -f lavfi -i "sine=duration=1" -ar 8000 -ac 1 -c:a real_144 \
  "$work/head.rm"
python3 - "$work/head.rm" "$source" "$gib" <<'PY'
import os, struct, sys
head = open(sys.argv[1], "rb").read()
total = int(sys.argv[3]) << 30
at = head.find(b"DATA")
data = bytearray(head[:at + 18])
struct.pack_into(">I", data, at + 4, total - at)      # the DATA chunk runs to the end of the file
struct.pack_into(">I", data, at + 10, 1000000)        # and announces a million packets
with open(sys.argv[2], "wb") as f:
    f.write(data)
os.truncate(sys.argv[2], total)
PY

info() { "$cli" info "$source"; }
convert() { "$cli" convert -f --mode original -o "$work/out.wav" "$source"; }
cd_mode() { "$cli" convert -f --mode cd -o "$work/out.wav" "$source"; }
peer() { ffmpeg -hide_banner -nostdin -loglevel quiet -i "$source" -f null - || true; }

bench_name=bench/zeros.sh
. bench/timing.sh

cases=(info convert cd_mode peer)
measure_rounds "$runs" "${cases[@]}"

echo "bench/zeros.sh: $gib GiB of zeros in one DATA chunk, median of $runs runs"
print_times "${cases[@]}"
for c in info convert cd_mode; do
  echo "  $c / peer: wall $(ratio "$(median <"$work/times.$c")" "$(median <"$work/times.peer")")"
done
if [ "$gib" -eq 4 ]; then
  echo "  info: $(verdict "$(median <"$work/times.info")" 3) (goal 3 s)," \
    "convert: $(verdict "$(median <"$work/times.convert")" 6) (goal 6 s)"
fi
