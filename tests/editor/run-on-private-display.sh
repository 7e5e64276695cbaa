#!/usr/bin/env bash
# Runs a command on a private virtual X display, then stops the display. Xvfb picks a display
# number that nobody uses (-displayfd), so parallel runs never meet. The command's exit status is
# this script's.
#
#   run-on-private-display.sh COMMAND [ARGS...]
set -euo pipefail

command -v Xvfb >/dev/null || { echo "missing Xvfb (run scripts/setup-debian.sh)" >&2; exit 1; }

work=$(mktemp -d)
cleanup() {
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!

number=""
read -r -t 20 number <"$work/display" || true
[ -n "$number" ] || { echo "Xvfb did not start:" >&2; cat "$work/xvfb.log" >&2; exit 1; }

status=0
DISPLAY=":$number" "$@" || status=$?
exit "$status"
