# SPDX-License-Identifier: GPL-3.0-or-later
# bash completion for tonvert-cli: its commands, each command's options,
# the output modes, formats and resamplers, the playback devices and the files each command takes.

_tonvert_cli() {
  local cur prev
  if declare -F _get_comp_words_by_ref >/dev/null; then
    # bash-completion's reading keeps a device name such as plughw:1 whole.
    _get_comp_words_by_ref -n : cur prev
  else
    cur="${COMP_WORDS[COMP_CWORD]}" prev="${COMP_WORDS[COMP_CWORD-1]}"
  fi
  local commands="info convert play devices codecs batch help"
  local shared="-m --mode --eq --resampler -q --quiet -h --help"
  local formats="--format --compression-level"
  # bash splits "--mode=cd" at the "=": the option is the word before it.
  if [ "$cur" = "=" ]; then
    cur=""
  elif [ "$prev" = "=" ] && ((COMP_CWORD > 1)); then
    prev="${COMP_WORDS[COMP_CWORD-2]}"
  fi

  # The command is the first word after the program that is not an option.
  local command="" i
  for ((i = 1; i < COMP_CWORD; i++)); do
    case "${COMP_WORDS[i]}" in
      -*) ;;
      *) command="${COMP_WORDS[i]}"; break ;;
    esac
  done

  case "$prev" in
    -m | --mode) COMPREPLY=($(compgen -W "original stereo cd" -- "$cur")); return ;;
    --format) COMPREPLY=($(compgen -W "wav flac" -- "$cur")); return ;;
    --resampler) COMPREPLY=($(compgen -W "linear sinc" -- "$cur")); return ;;
    --compression-level) COMPREPLY=($(compgen -W "0 1 2 3 4 5 6 7 8" -- "$cur")); return ;;
    -d | --device)
      local devices
      devices="$("${COMP_WORDS[0]}" devices 2>/dev/null | awk '/^[^[:space:]]/ { print $1 }')"
      COMPREPLY=($(compgen -W "$devices" -- "$cur"))
      if declare -F __ltrim_colon_completions >/dev/null; then __ltrim_colon_completions "$cur"; fi
      return ;;
    --eq | -j | --jobs | --shard) COMPREPLY=(); return ;;
    -o | --output | --files-from | --report)
      COMPREPLY=($(compgen -f -- "$cur"))
      compopt -o filenames 2>/dev/null
      return ;;
    --dest)
      COMPREPLY=($(compgen -d -- "$cur"))
      compopt -o filenames 2>/dev/null
      return ;;
  esac

  local options takes_files=yes
  case "$command" in
    "") COMPREPLY=($(compgen -W "$commands -h --help --version" -- "$cur")); return ;;
    help) COMPREPLY=($(compgen -W "$commands" -- "$cur")); return ;;
    info) options="-h --help --json" ;;
    convert) options="$shared $formats -o --output -f --force" ;;
    play) options="$shared -d --device" ;;
    batch)
      options="$shared $formats --dest -j --jobs -f --force --skip-existing -r --recursive --files-from -0 --null"
      options+=" --shard -n --dry-run --report" ;;
    devices | codecs) options="-h --help"; takes_files=no ;;
    *) return ;;
  esac

  if [[ "$cur" == -* || "$takes_files" == no ]]; then
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
    return
  fi
  # Sources: folders to walk into, and .ra and .rm files in either case.
  local IFS=$'\n' path
  COMPREPLY=($(compgen -d -- "$cur"))
  for path in $(compgen -f -- "$cur"); do
    case "${path,,}" in *.ra | *.rm) [ -d "$path" ] || COMPREPLY+=("$path") ;; esac
  done
  compopt -o filenames 2>/dev/null
}
complete -F _tonvert_cli tonvert-cli
