#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package from a build tree, has lintian check it, unpacks
# it into an empty folder and checks it as an installed program: its file
# list, that no file names the build machine's folders, that the unpacked
# tonvert-cli converts the sample with the modules beside it and that the
# unpacked tonvert starts.
#   check-package.sh CPACK BUILD_DIR SOURCE_DIR [TEST_MODULE_FILE_NAME...]
set -euo pipefail
cpack="$1" build="$(cd "$2" && pwd)" source="$(cd "$3" && pwd)"
shift 3
test_modules=("$@")

work="$(mktemp -d)"
dialog_pid=""
cleanup() {
  if [ -n "$dialog_pid" ]; then kill "$dialog_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

(cd "$build" && "$cpack" -G DEB -B "$work/out" --config CPackConfig.cmake >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log" >&2; exit 1; }
deb=("$work"/out/*.deb)
[ ${#deb[@]} -eq 1 ] && [ -f "${deb[0]}" ] || { echo "FAIL: no package in $work/out" >&2; exit 1; }
# lintian finds nothing but the placeholder maintainer address, which the
# one who publishes the package replaces.
lintian --fail-on none "${deb[0]}" >"$work/lintian.log" 2>&1 || { cat "$work/lintian.log" >&2; exit 1; }
tags="$(grep -E '^[EWX]: ' "$work/lintian.log" | grep -vE '^E: tonvert: bogus-mail-host(-in-debian-changelog)? ' || true)"
[ -z "$tags" ] || fail "lintian: $tags"
# No maintainer scripts: the package only puts files in place.
scripts="$(dpkg-deb --ctrl-tarfile "${deb[0]}" | tar -t | grep -vE '^\./(control|md5sums)?$' || true)"
[ -z "$scripts" ] || fail "maintainer scripts in the package: $scripts"

root="$work/root"
mkdir "$root"
dpkg -x "${deb[0]}" "$root"

# The dependencies come from the binaries: the codec modules' libavcodec as
# well as the dialog's Qt.
depends="$(dpkg-deb -f "${deb[0]}" Depends)"
for library in libavcodec libasound2 libfftw3 libqt6widgets6 libc6; do
  [[ "$depends" == *"$library"* ]] || fail "Depends lacks $library: $depends"
done

# The file list: everything under /usr, and nothing but what belongs there.
expected=(usr/bin/tonvert usr/bin/tonvert-cli
  usr/share/applications/tonvert.desktop
  usr/share/metainfo/org.tonvert.tonvert.metainfo.xml
  usr/share/man/man1/tonvert.1.gz usr/share/man/man1/tonvert-cli.1.gz
  usr/share/bash-completion/completions/tonvert-cli
  usr/share/icons/hicolor/scalable/apps/tonvert.svg
  usr/share/doc/tonvert/copyright usr/share/doc/tonvert/changelog.Debian.gz
  usr/share/lintian/overrides/tonvert)
for size in 16 22 24 32 48 64 128 256; do
  expected+=("usr/share/icons/hicolor/${size}x${size}/apps/tonvert.png")
done
# The real codec modules are those of the build tree that are not test modules.
modules=0
for module in "$build"/lib/tonvert/ra32*.so; do
  name="$(basename "$module")"
  [[ " ${test_modules[*]} " == *" $name "* ]] && continue
  expected+=("usr/lib/tonvert/$name")
  modules=$((modules + 1))
done
[ "$modules" -gt 0 ] || fail "the build tree has no codec module"

actual="$(cd "$root" && find . ! -type d | sed 's|^\./||' | sort)"
for file in "${expected[@]}"; do
  grep -qxF "$file" <<<"$actual" || fail "missing from the package: $file"
done
while read -r file; do
  [[ " ${expected[*]} " == *" $file "* ]] || fail "not expected in the package: $file"
done <<<"$actual"
for name in "${test_modules[@]}"; do
  if grep -q "/$name\$" <<<"$actual"; then fail "test module in the package: $name"; fi
done

for size in 16 22 24 32 48 64 128 256; do
  icon="$root/usr/share/icons/hicolor/${size}x${size}/apps/tonvert.png"
  [ ! -f "$icon" ] || [[ "$(file -b "$icon")" == "PNG image data, $size x $size,"* ]] ||
    fail "the ${size}x${size} icon is $(file -b "$icon")"
done

# The metainfo, the desktop entry it launches and the icon agree as installed.
appstreamcli validate-tree --no-net "$root" >"$work/appstream.log" 2>&1 ||
  fail "appstreamcli validate-tree: $(cat "$work/appstream.log")"

# No file names the build or source folder, and no binary carries a library
# search path of its own.
while read -r file; do
  path="$root/$file"
  case "$file" in
    *.gz) text="$(zcat "$path")" ;;
    *) text="$(strings -a "$path")" ;;
  esac
  for folder in "$build" "$source"; do
    if grep -qF "$folder" <<<"$text"; then fail "$file names $folder"; fi
  done
  if readelf -h "$path" >/dev/null 2>&1 && readelf -d "$path" 2>/dev/null | grep -qE 'RPATH|RUNPATH'; then
    fail "$file has a library search path: $(readelf -d "$path" | grep -E 'RPATH|RUNPATH')"
  fi
done <<<"$actual"

# The unpacked tonvert-cli converts the sample with the modules beside it.
if LD_DEBUG=files LD_DEBUG_OUTPUT="$work/ld" "$root/usr/bin/tonvert-cli" convert -o "$work/sample.wav" \
     "$source/samples/sample.ra" >"$work/convert.log" 2>&1; then
  [ "$(head -c 4 "$work/sample.wav")" = RIFF ] && [ "$(tail -c +9 "$work/sample.wav" | head -c 4)" = WAVE ] || fail "the converted sample is no RIFF WAVE file"
  [ "$(stat -c %s "$work/sample.wav")" -gt 44 ] || fail "the converted sample holds no audio"
  loaded="$(cat "$work"/ld.* | grep -o 'file=[^ ]*ra32[^ ]*\.so' | sed 's/^file=//' | sort -u)"
  [ -n "$loaded" ] || fail "tonvert-cli loaded no codec module"
  while read -r module; do
    [ -n "$module" ] || continue
    [ "$(realpath -m "$module")" = "$root/usr/lib/tonvert/$(basename "$module")" ] ||
      fail "tonvert-cli loaded $module, not the module beside it"
  done <<<"$loaded"
else
  fail "the unpacked tonvert-cli did not convert the sample: $(cat "$work/convert.log")"
fi

# Where the program says it finds its modules, when it has a command for that:
# the package's own, every one usable.
cli="$root/usr/bin/tonvert-cli"
if "$cli" codecs --help >/dev/null 2>&1; then
  listing="$("$cli" codecs 2>&1)" || fail "tonvert-cli codecs failed: $listing"
  listed="$(grep -oE '/[^ ]*ra32[^ ]*\.so' <<<"$listing" | xargs -r realpath -m | sort)"
  packaged="$(printf '%s\n' "$root"/usr/lib/tonvert/ra32*.so | sort)"
  [ "$listed" = "$packaged" ] || fail "tonvert-cli codecs lists other modules than the package's: $listing"
  if grep -q "not a usable module" <<<"$listing"; then fail "tonvert-cli codecs: $listing"; fi
fi

# The unpacked tonvert starts with the sample on the offscreen platform and
# stays up, with nothing of the build tree mapped, until it is closed.
mkdir -m 700 "$work/runtime" "$work/config"
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config" \
  "$root/usr/bin/tonvert" "$source/samples/sample.ra" >"$work/dialog.log" 2>&1 &
dialog_pid=$!
started=no
for _ in $(seq 100); do
  if ! kill -0 "$dialog_pid" 2>/dev/null; then break; fi
  if grep -q offscreen "/proc/$dialog_pid/maps" 2>/dev/null; then started=yes; break; fi
  sleep 0.1
done
if [ "$started" = yes ]; then
  sleep 1
  if kill -0 "$dialog_pid" 2>/dev/null; then
    if grep -qF -e "$build" -e "$source" "/proc/$dialog_pid/maps"; then
      fail "tonvert maps files of the build tree: $(grep -F -e "$build" -e "$source" "/proc/$dialog_pid/maps")"
    fi
    kill "$dialog_pid"
    wait "$dialog_pid" 2>/dev/null || true
  else
    wait "$dialog_pid" && status=0 || status=$?
    [ "$status" -eq 0 ] || fail "tonvert ended with status $status: $(cat "$work/dialog.log")"
  fi
else
  wait "$dialog_pid" && status=0 || status=$?
  fail "tonvert did not start on the offscreen platform (status $status): $(cat "$work/dialog.log")"
fi
dialog_pid=""

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) of the package failed" >&2
  exit 1
fi
echo "package: $(basename "${deb[0]}"), ${#expected[@]} files, $modules codec modules, converts and starts as unpacked"
