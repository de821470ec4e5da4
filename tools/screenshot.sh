#!/usr/bin/env bash
# Starts the dialog on a virtual X display with a window manager (for the
# title bar), with a long file loaded, starts its conversion with Alt+C and
# saves a picture of the window while the conversion runs as docs/dialog.png.
# Usage: tools/screenshot.sh [build folder] [output file]
# Needs: xvfb-run, openbox, xwininfo (x11-utils), xwd (x11-apps), xdotool,
# convert (imagemagick).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
output=${2:-$root/docs/dialog.png}
program=$build/bin/tonvert
[ -x "$program" ] || { echo "no $program: build first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The dialog has neither a minimise nor a maximise box: a title bar with the
# window icon, the caption and the close box only.
sed 's|<titleLayout>[^<]*</titleLayout>|<titleLayout>NLC</titleLayout>|' /etc/xdg/openbox/rc.xml >"$work/openbox.xml"

# A fresh settings folder, so that the picture shows the first run.
export XDG_CONFIG_HOME=$work/config
export QT_QPA_PLATFORM=xcb

# Twenty minutes of 14.4 audio: long enough to catch the conversion running.
bash "$root/tools/make-long-file.sh" --minutes 20 --build "$build" lpcJ "$work/concert.ra" >/dev/null

xvfb-run --auto-servernum --server-args="-screen 0 1024x600x24" bash -c '
  set -e
  openbox --config-file "$2/openbox.xml" >/dev/null 2>&1 &
  wm=$!
  sleep 1
  "$1" "$2/concert.ra" &
  app=$!
  sleep 2
  # The window of the dialog, by its caption.
  id=$(xwininfo -root -tree | grep "RA decoder" | head -n 1 | awk "{print \$1}")
  if [ -n "$id" ]; then
    xdotool key alt+c
    sleep 1.5
    # openbox puts the frame (title bar and border) in the window'"'"'s parent.
    frame=$(xwininfo -id "$id" -children | awk "/Parent window id:/ {print \$4}")
    xwd -silent -id "$frame" >"$2/dialog.xwd" || xwd -silent -id "$id" >"$2/dialog.xwd"
  fi
  kill "$app" "$wm" 2>/dev/null || true
  wait 2>/dev/null || true
' screenshot "$program" "$work"

[ -s "$work/dialog.xwd" ] || { echo "the dialog window was not found" >&2; exit 1; }
mkdir -p "$(dirname "$output")"
convert "xwd:$work/dialog.xwd" "png:$output"
echo "saved $output"
