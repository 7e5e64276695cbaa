#!/usr/bin/env bash
# Starts the standalone application on a virtual display, waits for its window, takes a
# screenshot, checks that our editor is showing (no splash screen over it), closes the window the
# way a window manager does, and checks the settings file it leaves. Fails on any step that takes
# too long.
#
#   run-standalone.sh APPLICATION [SCREENSHOT_FOLDER] CLOSE_WINDOW_TOOL
#
# TAVRO_APP_HOME names the folder where the application's home is seen from here, when
# APPLICATION is a wrapper that gives it a home of its own (the installed package's test runs it
# inside a Debian root); by default the script makes a private one.
set -euo pipefail
source "$(dirname "$0")/../support/app-window.sh"

app="$1"
out="${2:-screenshots}"
close_window="$3"
mkdir -p "$out"
shot="$out/standalone.png"

for tool in Xvfb xwininfo xprop import convert; do
  command -v "$tool" >/dev/null || { echo "missing $tool (run scripts/setup-debian.sh)"; exit 1; }
done

# A display number nobody uses, and a private home so no saved settings leak in or out.
display=""
for n in $(seq 90 140); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "no free X display"; exit 1; }

own_home=""
if [ -n "${TAVRO_APP_HOME:-}" ]; then
  home="$TAVRO_APP_HOME"
else
  home=$(mktemp -d)
  own_home="$home"
fi
cleanup() {
  [ -n "${app_pid:-}" ] && kill -9 "$app_pid" 2>/dev/null || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  [ -z "$own_home" ] || rm -rf "$own_home"
}
trap cleanup EXIT

Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do xwininfo -display "$display" -root >/dev/null 2>&1 && break; sleep 0.1; done

# JUCE takes the window manager's protocol atoms only if they already exist, as they do on a
# desktop; without them the window would not understand the close request below. Interning them
# is all a window manager would have done for this test (-noreset keeps them).
for atom in WM_PROTOCOLS WM_DELETE_WINDOW WM_TAKE_FOCUS _NET_WM_PING; do
  xprop -display "$display" -root -f _TAVRO_TEST_ATOM 32a -set _TAVRO_TEST_ATOM "$atom"
done

HOME="$home" DISPLAY="$display" "$app" >"$out/standalone.log" 2>&1 &
app_pid=$!

# Wait for the main window.
main_window() { xwininfo -display "$display" -root -tree | grep '"Halvorn TAVRO"' | head -1 | awk '{print $1}'; }
await_window "$app_pid" 15 "$out/standalone.log" main_window || exit 1
echo "window $window appeared"

# Give it a few frames to paint, then take the whole screen.
sleep 2
import -display "$display" -window root "$shot"
echo "screenshot: $shot"

geometry=$(xwininfo -display "$display" -id "$window")
width=$(awk '/Width:/ {print $2}' <<<"$geometry")
height=$(awk '/Height:/ {print $2}' <<<"$geometry")
echo "window size ${width}x${height}"
[ "$width" -ge 840 ] && [ "$height" -ge 700 ] || { echo "window smaller than the 840 by 700 editor"; exit 1; }

# The editor's background colour must fill the area where JUCE's splash would sit (bottom right
# of the editor) and the window's interior.
x=$(awk '/Absolute upper-left X:/ {print $4}' <<<"$geometry")
y=$(awk '/Absolute upper-left Y:/ {print $4}' <<<"$geometry")
count=$(convert "$shot" -crop "${width}x${height}+${x}+${y}" +repage -fill black +opaque '#111B1E' -fill white -opaque '#111B1E' -format '%[fx:mean]' info:)
echo "fraction of the window in the editor's background colour: $count"
awk -v f="$count" 'BEGIN { exit !(f > 0.3) }' || { echo "the editor's background is not showing"; exit 1; }

# The editor itself, found by its logo plate (the only pixels of that colour), which the window
# draws at (666, 16) of the editor: the window is painted in the palette where it should be.
pixel() { convert "$shot" -format "%[hex:p{$1,$2}]" info:; }
plate=$(convert "$shot" -fill black +opaque '#E6EDDF' -fill white -opaque '#E6EDDF' -trim -format '%X %Y %w %h' info:)
read -r plate_x plate_y plate_w plate_h <<<"${plate//+/}"
echo "logo plate at $plate_x,$plate_y, ${plate_w}x${plate_h}"
[ "$plate_w" -ge 140 ] && [ "$plate_w" -le 146 ] && [ "$plate_h" -ge 66 ] && [ "$plate_h" -le 71 ] \
  || { echo "no logo plate of 145 by 70 pixels in the window"; exit 1; }
ex=$((plate_x - 666))
ey=$((plate_y - 16))
echo "editor at $ex,$ey"

# The editor is exactly 840 by 700: it fills the window inside its one-pixel border, below the
# title bar, from its left edge to the bottom-right corner.
[ "$ex" -eq $((x + 1)) ] && [ $((x + width - 1 - ex)) -eq 840 ] && [ $((y + height - 1 - ey)) -eq 700 ] \
  || { echo "the editor is not 840 by 700 inside the window's border (window at $x,$y, ${width}x${height})"; exit 1; }
convert "$shot" -crop "840x700+$ex+$ey" +repage "$out/standalone-editor.png"

expect_pixel() { # what, x, y (in the editor), expected RRGGBB
  local got
  got=$(pixel $(($2 + ex)) $(($3 + ey)))
  [ "$got" = "$4" ] || { echo "$1 at $2,$3: expected $4, found $got"; exit 1; }
  echo "$1 at $2,$3: $got"
}
expect_pixel "background" 5 5 111B1E
expect_pixel "background" 830 690 111B1E
expect_pixel "graph panel" 782 165 1D2B2C
expect_pixel "PUMP curve near its top" 782 185 B4F76C
expect_pixel "footer divider" 400 638 334440
expect_pixel "logo plate" 670 50 E6EDDF

# One play line, one pixel wide, somewhere in the graph's plot area (where depends on the audio).
row=$(convert "$shot" -crop "606x1+$((ex + 194))+$((ey + 270))" +repage -fill black +opaque '#EDF5EE' \
  -fill white -opaque '#EDF5EE' -format '%[fx:round(mean*w)]' info:)
echo "play line pixels in a row of the plot area: $row"
[ "$row" -eq 1 ] || { echo "expected exactly one play line"; exit 1; }

# Close the window as a window manager does when the user clicks its close button.
DISPLAY="$display" "$close_window" "$window"
await_quit "$app_pid" 10 "$out/standalone.log" || exit 1
app_pid=""

# On its way out the application saves its settings where the README says, ~/.config/Halvorn
# TAVRO.settings: the effect's state, and the audio input still muted, as it started (nothing in
# this run unmuted it; a first start that did not mute could feed the microphone to the speakers).
settings="$home/.config/Halvorn TAVRO.settings"
if [ ! -f "$settings" ]; then
  echo "no settings file at ~/.config/Halvorn TAVRO.settings; files written under the home folder:"
  (cd "$home" && find . -type f)
  exit 1
fi
grep -q 'name="filterState"' "$settings" || { echo "the settings file holds no saved state:"; cat "$settings"; exit 1; }
grep -q '<VALUE name="shouldMuteInput" val="1"/>' "$settings" \
  || { echo "the audio input was not muted:"; cat "$settings"; exit 1; }
echo "settings saved: ~/.config/Halvorn TAVRO.settings, input muted"
