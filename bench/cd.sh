#!/usr/bin/env bash
# Cost of "Resample for CD", on the four kinds of input people have, each a
# long file (36 minutes by default, as .rm) made here:
#   28_8    28.8, 8000 Hz mono (random payloads)
#   lpcJ    14.4, 8000 Hz mono (libavcodec's encoder)
#   dnet22  AC-3, 22050 Hz mono (the encoder's 44100 Hz frames announcing
#           the half rate)
#   dnet48  AC-3, 48000 Hz stereo (libavcodec's encoder)
# Every input is converted by every case below, the cases taking turns in
# each round, so that every round is one paired run:
#   original   tonvert-cli convert --mode original
#   cd         tonvert-cli convert --mode cd, equalizer off
#   cd+eq      tonvert-cli convert --mode cd --eq with a curve away from neutral
#   cd+eq-sinc the same with --resampler sinc
#   peer       ffmpeg -ar 44100 -ac 2 -af superequalizer=... (ten bands, both
#              channels): the peer doing the same work as cd+eq
#   peer-cd    ffmpeg -ar 44100 -ac 2, the peer of cd
#   peer-sinc  the peer with libsoxr at 28-bit precision (the very-high-quality
#              recipe) after its equalizer: the peer of cd+eq-sinc
#   peer-orig  ffmpeg -i FILE OUT.wav, the peer of original
#   sox-chain  ffmpeg decodes to WAV, sox resamples to 44100 Hz stereo through
#              the preamp and ten equalizer effects of the same gains
# Each ratio is the median over the rounds of that round's ratio; the median
# wall and processor (user + system) times are shown beside them. A table of
# the three ratios with goals, one line an input, comes last.
#
#   bench/cd.sh [BUILD_DIR]
#   BENCH_MINUTES=36  length of the files   BENCH_RUNS=5  rounds (paired runs)
#   BENCH_FORMAT=rm   rm or ra
#   BENCH_INPUTS="28_8 lpcJ dnet22 dnet48"  the inputs, in this order
#   BENCH_BASELINE=DIR  another build (an older version, say) whose original,
#                     cd and cd+eq take their turns in the same rounds, as
#                     original-base, cd-base and cd+eq-base, so that a change
#                     is measured paired
#
# Goals, on every input: cd+eq / original at most 1.25; cd+eq / peer at most
# 0.80; original / peer-orig at most 1.00; cd+eq-sinc / peer-sinc at most
# 0.80 and cd+eq-sinc / cd+eq at most 1.50.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
minutes=${BENCH_MINUTES:-36}
runs=${BENCH_RUNS:-5}
format=${BENCH_FORMAT:-rm}
read -r -a inputs <<<"${BENCH_INPUTS:-28_8 lpcJ dnet22 dnet48}"
cli=$build/bin/tonvert-cli
baseline=${BENCH_BASELINE:-}

for tool in ffmpeg sox; do
  if ! command -v "$tool" >/dev/null; then
    echo "bench/cd.sh: $tool is missing (bash tools/install-deps.sh --bench)" >&2
    exit 1
  fi
done
modules=(ra3228_8 ra32lpcJ ra32dnet)
cmake --build "$build" --target tonvert-cli "${modules[@]}" >/dev/null
if [ -n "$baseline" ]; then cmake --build "$baseline" --target tonvert-cli "${modules[@]}" >/dev/null; fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tonvert-bench-cd.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
describe() {
  case "$1" in
    28_8) echo "28.8, 8 kHz mono" ;;
    lpcJ) echo "14.4, 8 kHz mono" ;;
    dnet22) echo "AC-3 22.05 kHz mono" ;;
    dnet48) echo "AC-3 48 kHz stereo" ;;
    *) echo "bench/cd.sh: unknown input $1 (28_8, lpcJ, dnet22 or dnet48)" >&2; exit 2 ;;
  esac
}
for input in "${inputs[@]}"; do describe "$input" >/dev/null; done

# The equalizer text: preamp, 8 kHz, 60 Hz, 500 Hz, 4 kHz, 2 kHz, 250 Hz,
# 1 kHz, 175 Hz, 16 kHz, 100 Hz, enabled.
eq="55 70 40 45 60 55 50 65 55 60 45 1"
# The peer's own ten bands at gains of the same order.
peer_eq="superequalizer=1b=1.5:2b=0.8:3b=1.3:4b=1.1:5b=0.7:6b=1.6:7b=1.2:8b=0.9:9b=1.4:10b=1.2"

# The same gains for sox, in dB: position p gives e^(2x) above 50 and e^(4x)
# below, x = (p - 50) / 50.
read -r -a position <<<"$eq"
decibels() {
  awk -v p="$1" 'BEGIN { x = (p - 50) * 0.02; g = x > 0 ? exp(2 * x) : exp(4 * x); printf "%.2f", 20 * log(g) / log(10) }'
}
frequency=(0 8000 60 500 4000 2000 250 1000 175 16000 100)
# The rate effect first, so that sox equalizes at 44100 Hz in one channel,
# as the resampler does, and doubles the channel at the end.
sox_effects=(rate 44100 gain "$(decibels "${position[0]}")")
for band in 2 10 8 6 3 7 5 4 1 9; do  # rising frequency
  sox_effects+=(equalizer "${frequency[$band]}" 1o "$(decibels "${position[$band]}")")
done

# Fatal errors only: the half-rate AC-3 has blocks that both decoders
# conceal, and the peer would spend its time on telling each of them.
ffmpeg_run() { ffmpeg -hide_banner -nostdin -loglevel fatal -y -i "$source" "$@"; }
original() { "$cli" convert -f --mode original -o "$work/out.wav" "$source"; }
cd_off() { "$cli" convert -f --mode cd -o "$work/out.wav" "$source"; }
cd_eq() { "$cli" convert -f --mode cd --eq "$eq" -o "$work/out.wav" "$source"; }
cd_eq_sinc() { "$cli" convert -f --mode cd --resampler sinc --eq "$eq" -o "$work/out.wav" "$source"; }
peer() { ffmpeg_run -ar 44100 -ac 2 -af "$peer_eq" "$work/out.wav"; }
peer_cd() { ffmpeg_run -ar 44100 -ac 2 "$work/out.wav"; }
peer_sinc() { ffmpeg_run -af "$peer_eq,aresample=resampler=soxr:precision=28" -ar 44100 -ac 2 "$work/out.wav"; }
peer_orig() { ffmpeg_run "$work/out.wav"; }
original_base() { "$baseline/bin/tonvert-cli" convert -f --mode original -o "$work/out.wav" "$source"; }
cd_base() { "$baseline/bin/tonvert-cli" convert -f --mode cd -o "$work/out.wav" "$source"; }
cd_eq_base() { "$baseline/bin/tonvert-cli" convert -f --mode cd --eq "$eq" -o "$work/out.wav" "$source"; }
sox_chain() {
  ffmpeg_run "$work/sox-in.wav"
  sox "$work/sox-in.wav" -r 44100 -c 2 "$work/out.wav" "${sox_effects[@]}"
}

# The WAV files are removed after every run, so that no run waits for the
# write-back of the one before.
after_run() { rm -f "$work"/*.wav; }
bench_name=bench/cd.sh
. bench/timing.sh

cases=(original cd_off cd_eq cd_eq_sinc peer peer_cd peer_sinc peer_orig sox_chain)
if [ -n "$baseline" ]; then cases+=(original_base cd_base cd_eq_base); fi
summary=()
for input in "${inputs[@]}"; do
  work=$scratch/$input
  mkdir -p "$work"
  source=$work/long.$format
  tools/make-long-file.sh --minutes "$minutes" --build "$build" "$input" "$source" >/dev/null
  load_before=$(cut -d ' ' -f 1-3 /proc/loadavg)
  measure_rounds "$runs" "${cases[@]}"

  echo "bench/cd.sh: $(describe "$input"), $minutes minutes as .$format ($(stat -c %s "$source") bytes)," \
    "$runs paired runs, $(nproc) processors, load average $load_before before," \
    "$(cut -d ' ' -f 1-3 /proc/loadavg) after"
  print_times "${cases[@]}"
  eq_original=$(paired_ratio cd_eq original)
  eq_peer=$(paired_ratio cd_eq peer)
  original_peer=$(paired_ratio original peer_orig)
  sinc_peer=$(paired_ratio cd_eq_sinc peer_sinc)
  sinc_linear=$(paired_ratio cd_eq_sinc cd_eq)
  printf '  cd+eq / peer:         %.3f  (goal: at most 0.80, %s)\n' "$eq_peer" "$(verdict "$eq_peer" 0.80)"
  printf '  cd+eq / sox-chain:    %.3f  (the weaker peer)\n' "$(paired_ratio cd_eq sox_chain)"
  printf '  cd+eq / original:     %.3f  (goal: at most 1.25, %s)\n' "$eq_original" "$(verdict "$eq_original" 1.25)"
  printf '  cd / peer-cd:         %.3f\n' "$(paired_ratio cd_off peer_cd)"
  printf '  cd+eq-sinc / peer-sinc: %.3f  (goal: at most 0.80, %s)\n' "$sinc_peer" "$(verdict "$sinc_peer" 0.80)"
  printf '  cd+eq-sinc / cd+eq:   %.3f  (goal: at most 1.50, %s)\n' "$sinc_linear" "$(verdict "$sinc_linear" 1.50)"
  printf '  original / peer-orig: %.3f  (goal: at most 1.00, %s)\n' "$original_peer" \
    "$(verdict "$original_peer" 1.00)"
  if [ -n "$baseline" ]; then
    printf '  cd+eq-base / peer:    %.3f  (%s)\n' "$(paired_ratio cd_eq_base peer)" "$baseline"
    printf '  cd+eq-base / original: %.3f\n' "$(paired_ratio cd_eq_base original)"
    printf '  cd-base / peer-cd:    %.3f\n' "$(paired_ratio cd_base peer_cd)"
    printf '  cd / cd-base:         %.3f\n' "$(paired_ratio cd_off cd_base)"
    printf '  cd+eq / cd+eq-base:   %.3f\n' "$(paired_ratio cd_eq cd_eq_base)"
    printf '  original / original-base: %.3f\n' "$(paired_ratio original original_base)"
  fi
  summary+=("$(printf '  %-20s %8.3f %-6s %8.3f %-6s %8.3f %-6s %8.3f %-6s %8.3f %-6s' "$(describe "$input")" \
    "$original_peer" "$(verdict "$original_peer" 1.00)" "$eq_peer" "$(verdict "$eq_peer" 0.80)" \
    "$eq_original" "$(verdict "$eq_original" 1.25)" "$sinc_peer" "$(verdict "$sinc_peer" 0.80)" \
    "$sinc_linear" "$(verdict "$sinc_linear" 1.50)")")
  rm -f "$source"
done

echo "bench/cd.sh: medians of $runs paired runs (goals: original / peer-orig at most 1.00," \
  "cd+eq / peer at most 0.80, cd+eq / original at most 1.25, cd+eq-sinc / peer-sinc at most 0.80," \
  "cd+eq-sinc / cd+eq at most 1.50)"
printf '  %-20s %15s %15s %15s %15s %15s\n' input "orig/peer-orig" "cd+eq/peer" "cd+eq/orig" "sinc/peer-sinc" \
  "sinc/cd+eq"
printf '%s\n' "${summary[@]}"
