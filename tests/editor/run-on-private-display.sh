#!/usr/bin/env bash
# Runs a command on a private virtual X display, then stops the display. The command's exit
# status is this script's.
#
#   run-on-private-display.sh COMMAND [ARGS...]
#
# TAVRO_DISPLAY_SCREEN sets the screen (default 1920x1440x24).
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

# Display numbers from 200 up: never :0, which is where every program started without DISPLAY
# (the other tests running in parallel) looks for a server. A number another run takes first
# makes Xvfb exit at once; then the next one is tried.
number=""
for candidate in $(seq 200 299); do
  [ -e "/tmp/.X$candidate-lock" ] || [ -e "/tmp/.X11-unix/X$candidate" ] && continue
  # Large enough for the window at twice its size (1680 by 1400), which the repaint tests read
  # back from the screen.
  Xvfb ":$candidate" -screen 0 "${TAVRO_DISPLAY_SCREEN:-1920x1440x24}" -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  # The server that answers must be ours: when another run started one on the same number a
  # moment earlier, that one answers while ours is on its way out, and it would vanish with the
  # other run. Xvfb writes its process ID into the display's lock file.
  for _ in $(seq 100); do
    if xprop -display ":$candidate" -root >/dev/null 2>&1; then
      [ "$(tr -d ' \n' <"/tmp/.X$candidate-lock" 2>/dev/null)" = "$xvfb_pid" ] && number=$candidate
      break
    fi
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$number" ] && break
  kill "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=""
done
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
