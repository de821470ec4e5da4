# bash completion for tonvert-cli: its commands, each command's options,
# the output modes, and the files each command takes.

_tonvert_cli() {
  local cur="${COMP_WORDS[COMP_CWORD]}" prev="${COMP_WORDS[COMP_CWORD-1]}"
  local commands="info convert play devices codecs batch help"
  local shared="--mode --eq --quiet --help"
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
    --mode) COMPREPLY=($(compgen -W "original stereo cd" -- "$cur")); return ;;
    --eq | --device | --jobs) COMPREPLY=(); return ;;
    -o | --output)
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
    "") COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur")); return ;;
    help) COMPREPLY=($(compgen -W "$commands" -- "$cur")); return ;;
    info) options="--help" ;;
    convert) options="$shared -o --output" ;;
    play) options="$shared --device" ;;
    batch) options="$shared --dest --jobs --force" ;;
    devices | codecs) options="--help"; takes_files=no ;;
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
