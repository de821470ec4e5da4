#!/usr/bin/env bash
# The bash completion offers what the program's help lists: for every command
# the program knows, each long option of its help's option lines, and the
# modes the help names after --mode; at the top, the commands and only
# options that the program takes there.
#   check-completion.sh TONVERT_CLI COMPLETION_SCRIPT
set -uo pipefail
export LC_ALL=C
cli="$1"
source "$2"
source "$(dirname "$0")/../../tools/help-options.sh"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# The words offered for the command line given, the last word being completed.
offered() {
  COMP_WORDS=(tonvert-cli "$@")
  COMP_CWORD=$#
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

# File arguments: folders and RealAudio files, whatever the case of the extension.
folder="$(mktemp -d)"
trap 'rm -rf "$folder"' EXIT
mkdir "$folder/sub"
touch "$folder/a.ra" "$folder/B.RM" "$folder/c.wav"
files="$(offered convert "$folder/" | sed "s|^$folder/||" | sort | tr '\n' ' ')"
[ "$files" = "B.RM a.ra sub " ] || fail "convert completes the files '$files', not 'B.RM a.ra sub '"

[ "$failures" -eq 0 ] || exit 1
echo "completion: offers every option of the help of $known commands"
