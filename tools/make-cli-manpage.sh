#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Writes the manual page of tonvert-cli from the program's own help: the
# general help, then the help of each command it lists that adds to it, run
# through help2man with the extra sections of an include file. Nothing of the
# help is kept here.
#   [HELP2MAN=PATH] tools/make-cli-manpage.sh BINARY VERSION INCLUDE OUTPUT
set -euo pipefail
export LC_ALL=C
binary="$1" version="$2" include="$3" output="$4"
source "$(dirname "$0")/help-options.sh"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The help of one command, from whichever form the program answers with a
# text of its own: "help COMMAND", or "COMMAND --help".
command_help() {
  local text
  if text="$("$binary" help "$1" 2>&1)" && [ -n "$text" ] && [ "$text" != "$general" ]; then
    printf '%s\n' "$text"
  elif text="$("$binary" "$1" --help 2>&1)" && [ -n "$text" ] && [ "$text" != "$general" ]; then
    printf '%s\n' "$text"
  fi
}

general="$("$binary" --help 2>&1)"
# The commands are the first words of the indented lines under the heading
# that names them ("Commands:", "SUBCOMMANDS:", ...).
commands="$(awk '
  /^[^[:space:]]/ { listing = tolower($0) ~ /^(sub)?commands:?[[:space:]]*$/; next }
  listing && /^[[:space:]]+[a-z]/ { print $1 }' <<<"$general")"


{
  printf '%s\n' "$general"
  # A general help may hold every command's options already; a command's own
  # help is added only where it has options that the general help lacks.
  general_options="$(help_long_options <<<"$general")"
  for command in $commands; do
    [ "$command" = help ] && continue
    text="$(command_help "$command")"
    [ -n "$text" ] || continue
    [ -n "$(comm -23 <(help_long_options <<<"$text") <(printf '%s\n' "$general_options"))" ] || continue
    # A line "*NAME*" opens a section of the page; a heading that help2man
    # would gather into the page's own OPTIONS (or FILES, ...) section names
    # the command, so that each command's options stay in its section.
    printf '\n*tonvert-cli %s*\n' "$command"
    # A usage line starts a paragraph of its own.
    sed -E -e "s/^(Options|Environment|Files|Examples): *\$/\\1 of $command:/" -e 's/^(Usage|usage):/\n&/' <<<"$text"
  done
} >"$work/help.txt"

# help2man asks a program for its help; this one answers with the text above
# under the program's own name.
mkdir "$work/bin"
cat >"$work/bin/tonvert-cli" <<WRAPPER
#!/bin/sh
exec cat '$work/help.txt'
WRAPPER
chmod +x "$work/bin/tonvert-cli"

"${HELP2MAN:-help2man}" --no-info --section=1 --source="TonVert $version" --manual="User Commands" \
  --version-string="tonvert-cli $version" --include="$include" \
  --name="turn RealAudio and RealMedia files into WAV files or sound" \
  --output="$work/page.1" "$work/bin/tonvert-cli"
mv "$work/page.1" "$output"
