#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The bash completion offers what the program's help lists: for every command
# the program knows, each long option of its help's option lines, and the
# modes the help names after --mode; at the top, the commands and only
# options that the program takes there. Option values are offered after a
# space and after '=', as bash splits the line, with and without the
# bash-completion package loaded; sources are folders and .ra and .rm files.
#   check-completion.sh TONVERT_CLI COMPLETION_SCRIPT [BASH_COMPLETION]
#   (BASH_COMPLETION: the package's script, loaded first when given)
set -uo pipefail
export LC_ALL=C
cli="$1"
# The completion runs the program by its name, as a user's shell finds it.
PATH="$(cd "$(dirname "$cli")" && pwd):$PATH"
if [ -n "${3:-}" ]; then
  # bash-completion's own functions expect an interactive shell's options.
  shopt -s extglob progcomp
  source "$3"
fi
source "$2"
source "$(dirname "$0")/../../tools/help-options.sh"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# bash names the completion function for the program.
[ "$(complete -p tonvert-cli 2>&1)" = "complete -F _tonvert_cli tonvert-cli" ] ||
  fail "complete -p tonvert-cli: $(complete -p tonvert-cli 2>&1)"

# The words offered for the command line given, the last word being completed.
offered() {
  COMP_WORDS=(tonvert-cli "$@")
  COMP_CWORD=$#
  COMP_LINE="${COMP_WORDS[*]}" COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _tonvert_cli
  printf '%s\n' "${COMPREPLY[@]}"
}

top="$(offered "")"
for option in $(grep -- '^-' <<<"$top"); do
  "$cli" "$option" >/dev/null 2>&1 || fail "tonvert-cli $option is completed but the program refuses it"
done

known=0
for command in info convert play devices codecs batch; do
  help="$("$cli" "$command" --help 2>&1)" || continue
  known=$((known + 1))
  grep -qxF "$command" <<<"$top" || fail "the command $command is not completed"
  words="$(offered "$command" --)"
  for option in $(help_long_options <<<"$help"); do
    grep -qxF -- "$option" <<<"$words" || fail "tonvert-cli $command $option is not completed"
  done
  if grep -q -- '--mode' <<<"$help"; then
    for mode in $(offered "$command" --mode ""); do
      grep -qw -- "$mode" <<<"$help" || fail "$command --mode $mode is offered but its help names no such mode"
    done
  fi
done
[ "$known" -gt 0 ] || fail "tonvert-cli knows none of the commands the completion offers"

# The words offered for a command line typed up to the cursor, split as
# bash splits it: at blanks, and around the '=' and ':' of COMP_WORDBREAKS,
# a breaker right before the cursor being the word completed.
offered_line() {
  local line="$1" word="" c i
  COMP_WORDS=()
  for ((i = 0; i < ${#line}; i++)); do
    c="${line:i:1}"
    case "$c" in
      " ") [ -n "$word" ] && COMP_WORDS+=("$word"); word="" ;;
      "=" | ":") [ -n "$word" ] && COMP_WORDS+=("$word"); COMP_WORDS+=("$c"); word="" ;;
      *) word+="$c" ;;
    esac
  done
  if [ -n "$word" ] || [ "${line: -1}" = " " ]; then COMP_WORDS+=("$word"); fi
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="$line" COMP_POINT=${#line}
  COMPREPLY=()
  _tonvert_cli
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' '
}

# The values of --mode and --device, after a space and after '='.
devices="$("$cli" devices 2>/dev/null | awk '/^[^[:space:]]/ { print $1 }' | sort | tr '\n' ' ')"
for command in convert play batch; do
  for line in "tonvert-cli $command --mode " "tonvert-cli $command --mode=" "tonvert-cli $command -m "; do
    words="$(offered_line "$line")"
    [ "$words" = "cd original stereo " ] || fail "'$line<TAB>' offers '$words', not the three modes"
  done
  words="$(offered_line "tonvert-cli $command --mode=st")"
  [ "$words" = "stereo " ] || fail "'tonvert-cli $command --mode=st<TAB>' offers '$words'"
done
if [ -n "$devices" ]; then
  for line in "tonvert-cli play --device " "tonvert-cli play --device=" "tonvert-cli play -d "; do
    words="$(offered_line "$line")"
    [ "$words" = "$devices" ] || fail "'$line<TAB>' offers '$words', not the devices '$devices'"
  done
fi

# Sources: folders and RealAudio files, whatever the case of the extension, for
# every command that reads one; after -o any file.
folder="$(mktemp -d)"
trap 'rm -rf "$folder"' EXIT
mkdir "$folder/sub"
touch "$folder/a.ra" "$folder/B.RM" "$folder/c.wav"
for command in info convert play batch; do
  for line in "tonvert-cli $command $folder/" "tonvert-cli $command -q $folder/" "tonvert-cli $command --mode=cd $folder/"; do
    [ "$command" = info ] && [ "$line" != "tonvert-cli $command $folder/" ] && continue
    files="$(offered_line "$line" | sed "s|$folder/||g")"
    [ "$files" = "B.RM a.ra sub " ] || fail "'$line<TAB>' offers the files '$files', not 'B.RM a.ra sub '"
  done
done
files="$(offered_line "tonvert-cli convert -o $folder/" | sed "s|$folder/||g")"
expected="$(compgen -f -- "$folder/" | sed "s|$folder/||g" | sort | tr '\n' ' ')"
[ "$files" = "$expected" ] || fail "'convert -o' offers '$files', not every file: '$expected'"

[ "$failures" -eq 0 ] || exit 1
echo "completion: offers every option of the help of $known commands"
