#!/usr/bin/env bash
# Runs a command on a private virtual X display, then stops the display. Xvfb picks a display
# number that nobody uses (-displayfd), so parallel runs never meet. The command's exit status is
# this script's.
#
#   run-on-private-display.sh COMMAND [ARGS...]
set -euo pipefail

for tool in Xvfb xprop; do
  command -v "$tool" >/dev/null || { echo "missing $tool (run scripts/setup-debian.sh)" >&2; exit 1; }
done

work=$(mktemp -d)
cleanup() {
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!

number=""
read -r -t 20 number <"$work/display" || true
[ -n "$number" ] || { echo "Xvfb did not start:" >&2; cat "$work/xvfb.log" >&2; exit 1; }

# A desktop's window manager names these atoms; a bare Xvfb has none of them, and a window that
# refers to a missing one gets an X error, which ends a program that has no error handler of its
# own (a plug-in's test program, unlike a standalone application). Interning them is all a window
# manager would have done for our purposes (-noreset above keeps them after xprop leaves).
for atom in WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW WM_CHANGE_STATE WM_STATE _NET_WM_PING \
            _NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_NORMAL _NET_WM_WINDOW_TYPE_COMBO _NET_WM_STATE \
            _NET_WM_STATE_HIDDEN _NET_WM_STATE_FULLSCREEN _NET_WM_ALLOWED_ACTIONS _MOTIF_WM_HINTS; do
  xprop -display ":$number" -root -f _TAVRO_TEST_ATOM 32a -set _TAVRO_TEST_ATOM "$atom"
done

status=0
DISPLAY=":$number" "$@" || status=$?
exit "$status"
