#!/usr/bin/env bash
# The standalone application in a real JACK graph, on the display that DISPLAY names (run it
# under tests/editor/run-on-private-display.sh):
#   - starts a JACK server of its own with the dummy driver (48 kHz, 256-frame periods, two
#     capture and two playback ports, no sound card) under a server name private to this run;
#   - gives the application a settings file that selects JACK with the server's "system" device,
#     unmutes the input, and sets the effect to PUMP at 1/4 with HOST SYNC off, a manual tempo and
#     a depth other than the defaults;
#   - starts the application against that server and waits for its window;
#   - runs the test's own JACK clients (jack-loop.c), which play a known stereo signal through
#     the application and record what comes back: the pump at the settings' tempo and depth, no
#     non-finite sample, a recording of 11 s without an xrun;
#   - closes the window as a window manager does, and checks that the application left the
#     server's graph, quit cleanly and wrote a settings file that names the JACK device and keeps
#     the input unmuted.
# The server and every client are stopped on the way out, also when a step fails. Exit status 77
# (the test skipped) when the machine is too busy to run the graph for 11 s without an xrun, as
# the end of this script tells from the server's notices.
#
#   run-standalone-jack.sh APPLICATION JACK_LOOP CLOSE_WINDOW_TOOL TAVRO_RENDER OUT_FOLDER
#
# OUT_FOLDER gets the logs of the application, the server and the test's clients, the recording
# that was checked (standalone-jack-recording.wav) and a screenshot (standalone-jack.png).
set -euo pipefail
source "$(dirname "$0")/../support/app-window.sh"

app="$1"
jack_loop="$2"
close_window="$3"
render="$4"
out="$5"
mkdir -p "$out"

for tool in jackd jack_lsp xwininfo import perl; do
  command -v "$tool" >/dev/null || { echo "missing $tool (run scripts/setup-debian.sh)"; exit 1; }
done
[ -n "${DISPLAY:-}" ] || { echo "no DISPLAY: run this under tests/editor/run-on-private-display.sh"; exit 1; }

# The effect's settings, which the recording must show: a beat of 28800 frames at 48 kHz, and a
# gain that falls to 0.4 on every beat.
bpm=100
depth=0.6
seconds=11
client="Halvorn TAVRO"

started=$(date +%s)
work=$(mktemp -d)
home="$work/home"

# The server's name, this run's own: other runs may have servers on the machine at the same time,
# and clients find their server by its name alone. It comes from a set of eight, each taken with a
# lock held for the whole run, because jackd keeps the servers of the whole machine in one
# registry of eight places and gives a dead server's place back only to a new server of the same
# name: a server that had to be killed would otherwise keep its place for ever.
server=""
for slot in 0 1 2 3 4 5 6 7; do
  exec {lock_fd}>>"/tmp/tavro-jack-server-$slot.lock"
  if flock -n "$lock_fd"; then server="tavro-test-$slot"; break; fi
  exec {lock_fd}>&-
done
[ -n "$server" ] || { echo "no free JACK server name: eight runs of this test at once?"; exit 1; }
# A server that was killed leaves its clients' semaphores in /dev/shm. A new server of the same
# name opens them again with whatever count they were left at, and a client of a name used
# before can then wait on one the server no longer posts (seen as a recorder never woken). No
# server of this name runs while the lock is held.
forget_server() { rm -f "/dev/shm/jack_sem.$(id -u)_${server}_"*; }
forget_server
export JACK_DEFAULT_SERVER="$server" JACK_NO_START_SERVER=1 JACK_NO_AUDIO_RESERVATION=1

stop() { # PID SECONDS: asks the process to end, and ends it after SECONDS
  local pid="$1"
  [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null || return 0
  kill "$pid" 2>/dev/null || true
  for _ in $(seq $(($2 * 10))); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}
cleanup() {
  stop "${loop_pid:-}" 5
  stop "${app_pid:-}" 5
  # jackd waits up to 4 s for each client that does not answer before it leaves.
  stop "${jackd_pid:-}" 20
  forget_server
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

# A client that answers the server's notices late is dropped from the graph after the client
# timeout; on a busy machine 500 ms (the default) is not always enough.
jackd --name "$server" --timeout 2000 -d dummy -r 48000 -p 256 -C 2 -P 2 >"$out/jackd.log" 2>&1 &
jackd_pid=$!
for _ in $(seq 100); do
  jack_lsp 2>/dev/null | grep -qx 'system:playback_2' && break
  kill -0 "$jackd_pid" 2>/dev/null || { echo "jackd exited:"; cat "$out/jackd.log"; exit 1; }
  sleep 0.1
done
jack_lsp 2>/dev/null | grep -qx 'system:playback_2' || { echo "jackd did not start:"; cat "$out/jackd.log"; exit 1; }
echo "jackd running as \"$server\" (dummy driver, 48000 Hz, 256-frame periods)"

# The settings file, as the application wrote it after a user chose JACK and its "system" device
# under Options -> Audio/MIDI Settings, unmuted the input, and set the effect. The effect's state
# is a preset that tavro-render writes, in the form of JUCE's MemoryBlock::toBase64Encoding: the
# size, a dot, then the bytes read as a little-endian bit stream, six bits to a character.
"$render" --quiet --set shape=PUMP --set rate=1/4 --set host=off --set tempo="$bpm" --set volume="$depth" \
  --save-preset "$work/state.tavro"
state=$(perl -0777 -ne '
  my $table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
  my $bits = unpack ("b*", $_);
  $bits .= "0" x ((6 - length ($bits) % 6) % 6);
  print length ($_), ".";
  print substr ($table, oct ("0b" . reverse ($1)), 1) while $bits =~ /(.{6})/g;' "$work/state.tavro")
settings="$home/.config/Halvorn TAVRO.settings"
mkdir -p "$home/.config"
cat >"$settings" <<SETTINGS
<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"/>
  </VALUE>
  <VALUE name="shouldMuteInput" val="0"/>
  <VALUE name="filterState" val="$state"/>
</PROPERTIES>
SETTINGS

HOME="$home" "$app" >"$out/standalone-jack.log" 2>&1 &
app_pid=$!

window_titled() { xwininfo -root -tree | grep "\"$client\"" | head -1 | awk '{print $1}'; }
await_window "$app_pid" 15 "$out/standalone-jack.log" window_titled || exit 1
echo "window $window appeared"

# How often the server found each client unfinished at the end of a period, as "woken but not yet
# running / inside its process callback": the first is the scheduler's delay, the second may be
# the client's own.
late_clients() {
  sed -n 's/^JackEngine::XRun: client = \(.*\) was not finished, state = \(.*\)$/\1|\2/p' "$out/jackd.log" \
    | awk -F'|' '{ if ($2 == "Running") running[$1]++; else waiting[$1]++; seen[$1] = 1 }
                 END { for (c in seen) { printf "%s%s %d/%d", sep, c, waiting[c], running[c]; sep = ", " } }'
}
app_inside_callback() { # how often the server found the application inside its process callback
  grep -c "^JackEngine::XRun: client = $client was not finished, state = Running" "$out/jackd.log" || true
}

# The test's clients play the signal through the application and check the recording.
"$jack_loop" "$client" system "$seconds" "$bpm" "$depth" "$out/standalone-jack-recording.wav" >"$out/jack-loop.log" 2>&1 &
loop_pid=$!
wait "$loop_pid" && loop_status=0 || loop_status=$?
loop_pid=""
cat "$out/jack-loop.log"
late=$(late_clients)
[ -z "$late" ] || echo "clients the server found unfinished over the whole run (woken but not running / inside the callback): $late"
if [ "$loop_status" -ne 0 ] && [ "$loop_status" -ne 3 ]; then
  echo "the application's log:"
  cat "$out/standalone-jack.log"
  echo "the server's log, without its xrun notices ($out/jackd.log has them):"
  grep -v 'XRun\|Process error' "$out/jackd.log"
  exit 1
fi
# The window while the graph runs, for a look: VOLUME at 60%, HOST SYNC off at 100 BPM, the play
# line on its way.
import -window root "$out/standalone-jack.png" || true

# Closed as a window manager closes it: the application leaves the graph and quits cleanly.
"$close_window" "$window"
await_quit "$app_pid" 10 "$out/standalone-jack.log" || exit 1
app_pid=""
kill -0 "$jackd_pid" 2>/dev/null || { echo "the server did not survive the application:"; cat "$out/jackd.log"; exit 1; }
if jack_lsp | grep -q "^$client:"; then echo "the application's ports are still in the graph:"; jack_lsp; exit 1; fi
echo "the application left the graph; the server runs on"

# The settings file it wrote on its way out (the window's position is new in it) names the JACK
# device and keeps the input unmuted and the effect's state.
grep -q '<VALUE name="windowX"' "$settings" || { echo "the application did not write its settings file:"; cat "$settings"; exit 1; }
grep -q '<DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"' "$settings" \
  || { echo "the settings file does not name the JACK device:"; cat "$settings"; exit 1; }
grep -q '<VALUE name="shouldMuteInput" val="0"/>' "$settings" || { echo "the input is muted in the settings file:"; cat "$settings"; exit 1; }
grep -q 'name="filterState"' "$settings" || { echo "the settings file holds no saved state:"; cat "$settings"; exit 1; }
echo "settings saved: JACK, device \"system\", input unmuted"
echo "took $(($(date +%s) - started)) s"

# Every recording had xruns, and the recording is right where no period was lost. The server
# finds a client unfinished because the machine woke it late, or because it took too long: an
# application too slow for the period is found inside its process callback at the end of most
# periods, one that the machine preempts now and then in a few. Below one period in a hundred, the
# machine could not run a 256-frame graph for the length of a recording: the test is skipped, not
# passed. (Over six recordings of 11 s with a hundred xruns or more in each, it found the
# application inside its callback about ten times, the test's own clients about as often.)
if [ "$loop_status" -eq 3 ]; then
  periods=$(($(grep -c '^recording [0-9]' "$out/jack-loop.log") * seconds * 48000 / 256))
  app_running=$(app_inside_callback)
  if [ $((app_running * 100)) -lt "$periods" ]; then
    echo "SKIPPED: the server reported xruns in every recording and found the application inside its process callback at the end of $app_running of $periods periods: the machine is too busy to show a run without xruns"
    exit 77
  fi
  echo "FAIL: the server found the application inside its process callback at the end of $app_running of $periods periods"
  exit 1
fi
