# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the scripts that read tonvert-cli's help.
# help_long_options: the long options that the option lines of a help text on
# standard input introduce ("  -o, --output=PATH", "  --mode original"), not
# those that its prose mentions; one a line, sorted.
help_long_options() {
  sed -nE 's/^[[:space:]]+(-[[:alnum:]],? *)?(--[a-z][a-z-]*).*/\2/p' | LC_ALL=C sort -u
}
