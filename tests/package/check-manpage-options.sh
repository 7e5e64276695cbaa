#!/usr/bin/env bash
# The manual page documents exactly the options that the program's --help lists: every option
# name (long and short) that starts an entry of --help must head an entry (.TP) of the page's
# OPTIONS section, and the other way round. Prints what one has and the other lacks.
#
#   check-manpage-options.sh PROGRAM PAGE.1
set -euo pipefail

program="$1"
page="$2"

# --help: option entries are the lines indented by two spaces that start with "-"; the entry's
# name part ends at the first run of two spaces ("--overwrite, -y       replace ...").
help_options=$("$program" --help | awk '
  /^  -/ {
    head = substr($0, 3); cut = index(head, "  "); if (cut) head = substr(head, 1, cut - 1)
    n = split(head, words, /[ ,]+/)
    for (i = 1; i <= n; ++i) if (words[i] ~ /^--?[A-Za-z]/) { sub(/=.*/, "", words[i]); print words[i] }
  }' | LC_ALL=C sort -u)

# The page: the line after each .TP of the OPTIONS section, font changes and escaped hyphens
# undone ("\fB\-\-overwrite\fR, \fB\-y\fR").
page_options=$(awk '
  /^\.SH / { in_options = ($2 == "OPTIONS") }
  in_options && /^\.TP/ { getline; print }' "$page" |
  sed -e 's/\\f[BIRP]//g' -e 's/\\-/-/g' |
  awk '{ n = split($0, words, /[ ,|]+/); for (i = 1; i <= n; ++i) if (words[i] ~ /^--?[A-Za-z]/) print words[i] }' |
  LC_ALL=C sort -u)

[ -n "$help_options" ] || { echo "no options found in $program --help" >&2; exit 1; }
[ -n "$page_options" ] || { echo "no options found in the OPTIONS section of $page" >&2; exit 1; }

status=0
only_help=$(LC_ALL=C comm -23 <(echo "$help_options") <(echo "$page_options"))
only_page=$(LC_ALL=C comm -13 <(echo "$help_options") <(echo "$page_options"))
if [ -n "$only_help" ]; then
  echo "in --help but not in $(basename "$page"):" $only_help
  status=1
fi
if [ -n "$only_page" ]; then
  echo "in $(basename "$page") but not in --help:" $only_page
  status=1
fi
[ "$status" -ne 0 ] || echo "$(basename "$page") and --help list the same $(echo "$help_options" | wc -l) options"
exit "$status"
