#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Writes the manual page of tonvert-cli from the program's own help: the
# general help, with the options and examples of each command it lists that
# adds to it, then a section of each such command, run through help2man with
# the extra sections of an include file. Nothing of the help is kept here.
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


# The blocks of a help text: its "Options:" lines but --help's, its
# examples, and what comes before its options.
options_of() { awk '/^Options:$/ { on = 1; next } on && /^$/ { exit } on && !/^ +-h, --help / { print }'; }
examples_of() { awk 'on && /^ /; /^Examples:$/ { on = 1 }'; }
body_of() { awk '/^Options:$/ { exit } { print } NR == 1 { print "" }'; }

# A general help may hold every command's options already; a command's own
# help is added only where it has options that the general help lacks.
general_options="$(help_long_options <<<"$general")"
added=()
for command in $commands; do
  [ "$command" = help ] && continue
  text="$(command_help "$command")"
  [ -n "$text" ] || continue
  [ -n "$(comm -23 <(help_long_options <<<"$text") <(printf '%s\n' "$general_options"))" ] || continue
  added+=("$command")
  printf '%s\n' "$text" >"$work/$command.txt"
done

{
  # The general help up to its examples; the program's options end the
  # page's OPTIONS section, and each command's follow them there.
  awk '/^Examples:$/ { exit } { print }' <<<"$general"
  for command in "${added[@]}"; do
    printf '\nOptions of %s:\n' "$command"
    options_of <"$work/$command.txt"
  done
  # Every example, each once, in the page's EXAMPLES section.
  printf '\nExamples:\n'
  { examples_of <<<"$general"; for command in "${added[@]}"; do examples_of <"$work/$command.txt"; done; } |
    awk '!seen[$0]++'
  for command in "${added[@]}"; do
    # A line "*NAME*" opens a section of the page: the command's usage, on
    # a line of its own, and what it does.
    printf '\n*tonvert-cli %s*\n' "$command"
    body_of <"$work/$command.txt"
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
  --name="turn RealAudio and RealMedia files into WAV or FLAC files or sound" \
  --output="$work/page.1" "$work/bin/tonvert-cli"
mv "$work/page.1" "$output"
