#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The manual pages render without a warning, and tonvert-cli(1) holds every
# option of every command the program knows.
#   check-man-pages.sh TONVERT_CLI PAGE...
set -uo pipefail
export LC_ALL=C.UTF-8
cli="$1"
shift
source "$(dirname "$0")/../../tools/help-options.sh"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

for page in "$@"; do
  [ -s "$page" ] || { fail "no manual page $page"; continue; }
  warnings="$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)"
  [ -z "$warnings" ] || fail "$(basename "$page") renders with warnings: $warnings"
  case "$(basename "$page")" in
    tonvert-cli.1*)
      text="$(MANWIDTH=80 man -l "$page" 2>/dev/null)"
      for command in info convert play devices codecs batch; do
        help="$("$cli" "$command" --help 2>&1)" || continue
        grep -qw -- "$command" <<<"$text" || fail "tonvert-cli(1) does not name the command $command"
        for option in $(help_long_options <<<"$help"); do
          grep -q -- "$option" <<<"$text" || fail "tonvert-cli(1) lacks $command $option"
        done
      done
      ;;
  esac
done
[ "$failures" -eq 0 ] || exit 1
echo "manual pages: $# render without warnings"
