# Sourced by the scripts that start one of the applications, wait for its window and close it.
#
#   await_quit PID SECONDS LOG
#
# Waits up to SECONDS for the application PID to go after its window was closed, then reaps it.
# Fails (showing LOG when the exit status is not 0) when it stays or exits with a failure; on
# success the caller clears its PID so that its clean-up does not kill an unrelated process.
await_quit() {
  local pid=$1 seconds=$2 log=$3 status
  for _ in $(seq $((seconds * 10))); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    echo "the application did not quit within $seconds s"
    return 1
  fi
  wait "$pid" && status=0 || status=$?
  echo "exit status $status"
  [ "$status" -eq 0 ] || { cat "$log"; return 1; }
}

#   await_window PID SECONDS LOG FIND...
#
# Runs FIND... (a command that prints the id of the window looked for, or nothing) ten times a
# second until it prints an id, which it leaves in $window. Fails (showing LOG) when the
# application PID exits first, or when SECONDS pass without the window.
await_window() {
  local pid=$1 seconds=$2 log=$3
  shift 3
  window=""
  for _ in $(seq $((seconds * 10))); do
    window=$("$@" 2>/dev/null) || true
    [ -n "$window" ] && return 0
    kill -0 "$pid" 2>/dev/null || { echo "the application exited early:"; cat "$log"; return 1; }
    sleep 0.1
  done
  echo "no such window appeared within $seconds s"
  return 1
}
