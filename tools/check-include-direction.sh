#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when a folder includes a header of a folder above it or beside it.
# The includes run one way: front ends (cli, ui) -> engine -> decoding ->
# formats, and engine -> audio and sinks -> platform, with core beneath all;
# the libraries of the folders link the same way (tools/CMakeLists.txt).
set -euo pipefail
root="${1:-$(dirname "$0")/..}"
cd "$root"

# The folders each folder may include from, besides itself.
declare -A allowed=(
  [core]=""
  [platform]="core"
  [sinks]="platform core"
  [audio]="platform core"
  [formats]="platform core"
  [decoding]="formats platform core codecs"
  [engine]="decoding formats audio sinks platform core"
  [resources]="core"
  [codecs]="codecs"
)

status=0
for folder in "${!allowed[@]}"; do
  [ -d "$folder" ] || continue
  while IFS=: read -r file line text; do
    target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^/"]+)\/.*/\1/' <<<"$text")
    [ "$target" = "$folder" ] && continue
    if [[ " ${allowed[$folder]} " != *" $target "* ]]; then
      echo "$file:$line: $folder/ may not include $target/: $text" >&2
      status=1
    fi
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^/"]+/' "$folder" --include='*.h' --include='*.cpp' || true)
done
if [ "$status" -eq 0 ]; then
  echo "include direction: every folder includes only the folders beneath it"
fi
exit "$status"
