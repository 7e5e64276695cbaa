#!/usr/bin/env bash
# Starts the Windows standalone application under Wine on a virtual display, waits for its
# window, takes a screenshot, checks that our editor is showing (no splash screen over it), then
# closes the window as Windows does (WM_CLOSE to the program's top-level windows) and checks that
# the program saved its settings and ended with exit code 0.
#
#   run-standalone.sh "Halvorn TAVRO.exe" SCREENSHOT_FOLDER
#
# Needs WINEPREFIX naming a prefix that is already booted (scripts/windows-test.sh makes one).
set -euo pipefail
source "$(dirname "$0")/../support/app-window.sh"

exe="$1"
out="${2:-screenshots}"
mkdir -p "$out"
shot="$out/windows-standalone.png"

[ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ] || { echo "WINEPREFIX must name a booted Wine prefix (see scripts/windows-test.sh)"; exit 1; }
for tool in wine Xvfb xwininfo import convert; do
  command -v "$tool" >/dev/null || { echo "missing $tool (run scripts/setup-debian.sh)"; exit 1; }
done
export WINEDEBUG="${WINEDEBUG:--all}"

display=""
for n in $(seq 141 199); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "no free X display"; exit 1; }

cleanup() {
  [ -n "${app_pid:-}" ] && kill -9 "$app_pid" 2>/dev/null || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT

Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do xwininfo -display "$display" -root >/dev/null 2>&1 && break; sleep 0.1; done

settings=$(find "$WINEPREFIX/drive_c/users" -path '*/AppData/Roaming/Halvorn TAVRO/Halvorn TAVRO.settings' 2>/dev/null | head -1)
[ -z "$settings" ] || rm -f "$settings"

DISPLAY="$display" wine "$exe" </dev/null >"$out/windows-standalone.log" 2>&1 &
app_pid=$!

# The main window: the one titled "Halvorn TAVRO" that is at least as large as the editor.
editor_sized_window() {
  xwininfo -display "$display" -root -tree \
    | awk '/"Halvorn TAVRO"/ { split($(NF-1), size, "[x+]"); if (size[1] >= 840 && size[2] >= 700) { print $1; exit } }'
}
await_window "$app_pid" 30 "$out/windows-standalone.log" editor_sized_window || exit 1
echo "window $window appeared"

sleep 2
import -display "$display" -window root "$shot"
echo "screenshot: $shot"

geometry=$(xwininfo -display "$display" -id "$window")
width=$(awk '/Width:/ {print $2}' <<<"$geometry")
height=$(awk '/Height:/ {print $2}' <<<"$geometry")
x=$(awk '/Absolute upper-left X:/ {print $4}' <<<"$geometry")
y=$(awk '/Absolute upper-left Y:/ {print $4}' <<<"$geometry")
echo "window size ${width}x${height}"

# The editor fills the window inside its one-pixel border, bottom 700 rows. Its background colour
# must cover much of it, and all of the bottom-right corner where JUCE's splash would sit.
background='#111B1E'
fraction() {
  convert "$shot" -crop "$1" +repage -fill black +opaque "$background" -fill white -opaque "$background" -format '%[fx:mean]' info:
}
editor=$(fraction "840x700+$((x + width - 1 - 840))+$((y + height - 1 - 700))")
corner=$(fraction "220x60+$((x + width - 1 - 220))+$((y + height - 1 - 60))")
echo "editor's background colour: ${editor} of the editor, ${corner} of its bottom-right corner"
awk -v f="$editor" 'BEGIN { exit !(f > 0.3) }' || { echo "the editor's background is not showing"; exit 1; }
awk -v f="$corner" 'BEGIN { exit !(f > 0.99) }' || { echo "something covers the editor's bottom-right corner"; exit 1; }

# Close it as Windows does when the user closes the window. Under Wine on a busy machine the
# application has been seen to take more than 30 s to go (saving its settings and closing its
# audio device through Wine's drivers), so it gets a minute.
DISPLAY="$display" wine taskkill /IM "$(basename "$exe")" </dev/null
await_quit "$app_pid" 60 "$out/windows-standalone.log" || exit 1
app_pid=""

# On its way out the application saves the effect's state into its settings file.
settings=$(find "$WINEPREFIX/drive_c/users" -path '*/AppData/Roaming/Halvorn TAVRO/Halvorn TAVRO.settings' | head -1)
[ -n "$settings" ] || { echo "no settings file \"Halvorn TAVRO.settings\" was written"; exit 1; }
grep -q 'name="filterState"' "$settings" || { echo "the settings file holds no saved state"; exit 1; }
echo "settings saved: $settings"
