#!/usr/bin/env bash
# Drives the built dialog from outside on a virtual X display, with the
# keyboard only: Alt+L, the file dialog's name field and Enter, Alt+C, Enter
# on "Conversion completed", Escape. The WAV file must equal what
# tonvert-cli convert writes for the option the dialog selects ("Resample
# for CD" for the mono sample) with the equalizer as on a first run. Then
# the same with the file given as the program's argument instead of Load.
# Usage: keyboard_convert.sh BIN_DIR SAMPLE
# Needs: xvfb-run, openbox, xdotool, xprop (x11-utils).
set -euo pipefail

if [ "${1:-}" = "--inside" ]; then
  bin=$2 work=$3
  active_name() { xdotool getactivewindow getwindowname 2>/dev/null || true; }
  # Waits (bounded) until the active window's title matches the pattern.
  wait_active() {
    for _ in $(seq 200); do
      if [[ "$(active_name)" =~ $1 ]]; then return 0; fi
      sleep 0.1
    done
    echo "$phase: no active window named '$1' (active: '$(active_name)')" >&2
    return 1
  }
  # Presses KEYS in the window titled FROM until the window titled TO is the
  # active one. The toolkit takes a window's activation a moment after the
  # window manager, and drops a shortcut that comes before: a key that was
  # lost is pressed again. A second press cannot act twice: the window it
  # was meant for is blocked or gone once the first one has acted.
  press_until() {
    local keys=$1 from=$2 to=$3
    for _ in $(seq "${tries:-20}"); do
      if [[ "$(active_name)" =~ $from ]]; then xdotool key $keys; fi
      for _ in $(seq 20); do
        if [[ "$(active_name)" =~ $to ]]; then return 0; fi
        sleep 0.1
      done
    done
    echo "$phase: $keys in '$from' did not lead to '$to' (active: '$(active_name)')" >&2
    return 1
  }
  openbox >/dev/null 2>&1 &
  # The window manager gives new windows the focus once it runs.
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
  # Converts with Alt+C, confirms the completion box, closes the dialog.
  convert_and_close() {
    press_until alt+c '^RA decoder' '^TonVert$'
    press_until Return '^TonVert$' '^RA decoder'
    for _ in $(seq 200); do
      kill -0 "$app" 2>/dev/null || break
      if [[ "$(active_name)" =~ ^RA\ decoder ]]; then xdotool key Escape; fi
      sleep 0.1
    done
    if kill -0 "$app" 2>/dev/null; then
      echo "the dialog did not close" >&2
      kill "$app"
      return 1
    fi
    wait "$app"
  }
  phase="Load, then Convert"
  "$bin/tonvert" >"$work/tonvert.log" 2>&1 &
  app=$!
  wait_active '^RA decoder'
  press_until alt+l '^RA decoder' '^Open RealAudio file$'
  # The name, typed anew (Ctrl+A, then the name) until Enter opens it: keys
  # typed before the toolkit has taken the window's activation are lost.
  # Enter may first close the name field's list of completions.
  for attempt in $(seq 5); do
    xdotool key ctrl+a
    xdotool type --delay 10 "$work/song.ra"
    if tries=3 press_until Return '^Open RealAudio file$' '^RA decoder' 2>/dev/null; then break; fi
    [ "$attempt" -lt 5 ] || { echo "$phase: the file dialog did not open the file" >&2; exit 1; }
  done
  convert_and_close

  phase="the file as argument, then Convert"
  "$bin/tonvert" "$work/named.ra" >>"$work/tonvert.log" 2>&1 &
  app=$!
  wait_active '^RA decoder'
  convert_and_close
  exit 0
fi

bin=$1 sample=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$sample" "$work/song.ra"
cp "$sample" "$work/named.ra"
export XDG_CONFIG_HOME=$work/config QT_QPA_PLATFORM=xcb QT_QPA_PLATFORMTHEME=
# For a build with the leak checker: what the platform libraries keep.
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")" && pwd)/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
"$bin/tonvert-cli" convert --mode cd -o "$work/expected.wav" "$work/song.ra" >/dev/null
xvfb-run --auto-servernum --server-args="-screen 0 1024x768x24" bash "$0" --inside "$bin" "$work" || {
  cat "$work/tonvert.log" >&2 || true
  exit 1
}
cmp "$work/expected.wav" "$work/song.wav"
cmp "$work/expected.wav" "$work/named.wav"
grep -q '^Commom=50 50 50 50 50 50 50 50 50 50 50 0$' "$work/config/ZEFO/TRIMOL.INI"
echo "the dialog wrote $(stat -c %s "$work/song.wav") bytes equal to tonvert-cli's"
