#!/usr/bin/env bash
# Rewrites the committed seed corpora (tests/fuzz/corpus/) with make_seeds,
# from one second of real 14.4 frames, of 48000 Hz mono AC-3 and of 44100 Hz
# stereo AAC.
#   tests/fuzz/make-seeds.sh BUILD_FUZZ_DIR
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ffmpeg -hide_banner -loglevel error -f lavfi -i "sine=frequency=440:duration=1" -ar 8000 -ac 1 \
  -c:a real_144 -map 0:a -f data "$work/frames144.raw"
ffmpeg -hide_banner -loglevel error -f lavfi -i "sine=frequency=440:duration=0.2" -ar 48000 -ac 1 \
  -c:a ac3 -b:a 64k -f ac3 "$work/frames.ac3"
ffmpeg -hide_banner -loglevel error -f lavfi -i "sine=frequency=440:duration=0.4" -ar 44100 -ac 2 \
  -c:a aac -b:a 64k -f adts "$work/frames.aac"
rm -rf "$here/corpus"
"$build/fuzz/make_seeds" "$here/corpus" "$work/frames144.raw" "$work/frames.ac3" "$work/frames.aac"
