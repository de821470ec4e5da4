#!/usr/bin/env bash
# Convert in the dialog against the command line. One long 28.8 file (an
# hour of 8000 Hz mono, as .rm, by default) is converted, the two cases taking
# turns in each round (paired runs):
#   dialog   the built tonvert on a virtual X display with the file given as
#            its argument and "Resample for CD" with the equalizer on (from
#            its settings entry); Alt+C is pressed and the time runs until
#            the "Conversion completed" box shows
#   cli      tonvert-cli convert --mode cd --eq with the same positions, the
#            whole process
# The ratio is the median over the rounds of that round's dialog / cli.
#
#   bench/dialog.sh [BUILD_DIR]
#   BENCH_MINUTES=60  length of the file   BENCH_RUNS=5  rounds
#   BENCH_MODE=cd     cd (with the equalizer), stereo or original
#
# Needs xvfb-run, openbox, xdotool, xprop (bash tools/install-deps.sh).
# Goal: dialog / cli at most 1.10.
set -euo pipefail

# Inside the virtual display: the rounds themselves.
if [ "${1:-}" = "--inside" ]; then
  build=$2 work=$3 runs=$4 mode=$5 eq=$6
  now() { date +%s.%N; }
  active_name() { xdotool getactivewindow getwindowname 2>/dev/null || true; }
  wait_active() {
    for _ in $(seq 600); do
      [[ "$(active_name)" =~ $1 ]] && return 0
      sleep 0.05
    done
    echo "bench/dialog.sh: no active window named '$1' (active: '$(active_name)')" >&2
    return 1
  }
  openbox >/dev/null 2>&1 &
  wm=$!
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
  "$build/bin/tonvert" "$work/long.rm" >"$work/tonvert.log" 2>&1 &
  app=$!
  trap 'kill "$app" "$wm" 2>/dev/null || true' EXIT
  wait_active '^RA decoder'
  # The toolkit takes the window's activation a moment after the window manager.
  sleep 1
  case "$mode" in
    cd) cli_args=(--mode cd --eq "$eq") ;;
    *) cli_args=(--mode "$mode") ;;
  esac
  for ((r = 0; r < runs; ++r)); do
    rm -f "$work/long.wav"
    start=$(now)
    xdotool key alt+c
    # A tight look at the active window: the box's title is "TonVert".
    until [ "$(active_name)" = TonVert ]; do
      kill -0 "$app" 2>/dev/null || { echo "bench/dialog.sh: the dialog ended" >&2; exit 1; }
    done
    end=$(now)
    echo "$start $end" | awk '{ printf "%.3f\n", $2 - $1 }' >>"$work/times.dialog"
    xdotool key Return
    wait_active '^RA decoder'
    [ -s "$work/long.wav" ] || { echo "bench/dialog.sh: the dialog wrote no WAV file" >&2; exit 1; }
    mv "$work/long.wav" "$work/dialog.wav"

    start=$(now)
    "$build/bin/tonvert-cli" convert --quiet -f "${cli_args[@]}" -o "$work/cli.wav" "$work/long.rm"
    end=$(now)
    echo "$start $end" | awk '{ printf "%.3f\n", $2 - $1 }' >>"$work/times.cli"
    cmp -s "$work/dialog.wav" "$work/cli.wav" ||
      { echo "bench/dialog.sh: the dialog's WAV file differs from tonvert-cli's" >&2; exit 1; }
    sleep 0.5
  done
  xdotool key Escape
  for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
  exit 0
fi

cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
minutes=${BENCH_MINUTES:-60}
runs=${BENCH_RUNS:-5}
mode=${BENCH_MODE:-cd}
for tool in xvfb-run openbox xdotool xprop; do
  if ! command -v "$tool" >/dev/null; then
    echo "bench/dialog.sh: $tool is missing (bash tools/install-deps.sh)" >&2
    exit 1
  fi
done
cmake --build "$build" --target tonvert tonvert-cli ra3228_8 >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/tonvert-bench-dialog.XXXXXX")
trap 'rm -rf "$work"' EXIT
tools/make-long-file.sh --minutes "$minutes" --build "$build" 28_8 "$work/long.rm" >/dev/null

# The equalizer text: preamp, 8 kHz, 60 Hz, 500 Hz, 4 kHz, 2 kHz, 250 Hz,
# 1 kHz, 175 Hz, 16 kHz, 100 Hz, enabled. The dialog reads it from its
# settings entry; its option list selects "Resample for CD" for a mono file.
eq="55 70 40 45 60 55 50 65 55 60 45 1"
case "$mode" in
  cd) ;;
  original | stereo)
    echo "bench/dialog.sh: only the mode the dialog selects for the file (cd) is driven" >&2
    exit 2
    ;;
  *) echo "bench/dialog.sh: unknown mode '$mode'" >&2; exit 2 ;;
esac
mkdir -p "$work/config/ZEFO"
printf '[Settings]\nCommom=%s\n' "$eq" >"$work/config/ZEFO/TRIMOL.INI"
export XDG_CONFIG_HOME=$work/config QT_QPA_PLATFORM=xcb QT_QPA_PLATFORMTHEME=

xvfb-run -a --server-args="-screen 0 1024x768x24" bash "$0" --inside "$build" "$work" "$runs" "$mode" "$eq" || {
  cat "$work/tonvert.log" >&2 || true
  exit 1
}

bench_name=bench/dialog.sh
. bench/timing.sh
echo "bench/dialog.sh: $minutes minutes of 28_8 as .rm, Resample for CD with the equalizer, $runs rounds"
for c in dialog cli; do
  printf '  %-8s median %7.3fs   %s\n' "$c" "$(median <"$work/times.$c")" "$(paste -sd ' ' "$work/times.$c")"
done
dialog_ratio=$(paired_ratio dialog cli)
echo "  dialog / cli: $dialog_ratio (goal: at most 1.10, $(verdict "$dialog_ratio" 1.10))"
