#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts the dialog on a virtual X display with a window manager (for the
# title bar), with a long file loaded, starts its conversion with Alt+C and
# saves a picture of the window while the conversion runs as docs/dialog.png.
# The file lies in a folder as a user's would ($RECORDINGS, by default
# ~/Recordings), since the dialog shows its path; what the script puts there
# it takes away again, the folder too when it made it.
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
recordings=${RECORDINGS:-$HOME/Recordings}
# The highest folder this script makes, when it makes any.
made=""
if [ ! -d "$recordings" ]; then
  made=$recordings
  while [ ! -e "$(dirname "$made")" ]; do made=$(dirname "$made"); done
  mkdir -p "$recordings"
fi
[ ! -e "$recordings/concert.ra" ] && [ ! -e "$recordings/concert.wav" ] ||
  { echo "$recordings holds a concert.ra or concert.wav already; set RECORDINGS to another folder" >&2; exit 1; }
# The entries there before, which the cleanup leaves alone.
declare -A kept=()
while IFS= read -r -d '' name; do kept[$name]=1; done < <(find "$recordings" -mindepth 1 -maxdepth 1 -printf '%f\0')
cleanup() {
  rm -rf "$work"
  while IFS= read -r -d '' name; do
    [ -n "${kept[$name]:-}" ] || rm -rf -- "${recordings:?}/$name"
  done < <(find "$recordings" -mindepth 1 -maxdepth 1 -printf '%f\0')
  if [ -n "$made" ]; then
    folder=$recordings
    while rmdir "$folder" 2>/dev/null && [ "$folder" != "$made" ]; do folder=$(dirname "$folder"); done
  fi
}
trap cleanup EXIT

# The dialog has neither a minimise nor a maximise box: a title bar with the
# window icon, the caption and the close box only.
sed 's|<titleLayout>[^<]*</titleLayout>|<titleLayout>NLC</titleLayout>|' /etc/xdg/openbox/rc.xml >"$work/openbox.xml"

# A fresh settings folder, so that the picture shows the first run.
export XDG_CONFIG_HOME=$work/config
export QT_QPA_PLATFORM=xcb

# Twenty minutes of 14.4 audio: long enough to catch the conversion running.
bash "$root/tools/make-long-file.sh" --minutes 20 --build "$build" lpcJ "$recordings/concert.ra" >/dev/null

xvfb-run --auto-servernum --server-args="-screen 0 1024x600x24" bash -c '
  set -e
  openbox --config-file "$2/openbox.xml" >/dev/null 2>&1 &
  wm=$!
  sleep 1
  "$1" "$3/concert.ra" &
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
' screenshot "$program" "$work" "$recordings"

[ -s "$work/dialog.xwd" ] || { echo "the dialog window was not found" >&2; exit 1; }
mkdir -p "$(dirname "$output")"
convert "xwd:$work/dialog.xwd" "png:$output"
echo "saved $output"
