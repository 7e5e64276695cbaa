#!/usr/bin/env bash
# Builds the Windows x86-64 deliverables (cross-built with mingw-w64, preset windows-release)
# and packs them for a Windows user twice: with an install note and the licence into one zip
# archive, and into a 64-bit installer made with NSIS (packaging/windows/tavro-setup.nsi):
#   build/windows-release/Halvorn-TAVRO-<version>-windows-x64.zip
#   build/windows-release/Halvorn-TAVRO-<version>-windows-x64-setup.exe
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${TAVRO_JOBS:-$(nproc)}

if [ "${TAVRO_SKIP_SETUP:-0}" != 1 ]; then bash scripts/setup-debian.sh; fi
cmake --preset windows-release
cmake --build --preset windows-release --parallel "$jobs" --target Tavro_VST3 Tavro_Standalone

version=$(bash scripts/version.sh)
artefacts="build/windows-release/Tavro_artefacts/Release"
name="Halvorn-TAVRO-$version-windows-x64"
stage="build/windows-release/package/$name"
zip_file="$PWD/build/windows-release/$name.zip"
setup_file="$PWD/build/windows-release/$name-setup.exe"

rm -rf "$stage" "$zip_file" "$setup_file"
mkdir -p "$stage"
cp -R "$artefacts/VST3/Halvorn TAVRO.vst3" "$stage/"
cp "$artefacts/Standalone/Halvorn TAVRO.exe" "$stage/"
sed 's/$/\r/' LICENSE >"$stage/LICENSE.txt"
sed 's/$/\r/' >"$stage/INSTALL.txt" <<NOTE
Halvorn TAVRO $version for Windows (64-bit)
===========================================

TAVRO is a tempo-synced movement effect: it ducks the volume in rhythm, swings the signal
between left and right and sweeps a low-pass filter, all locked to your DAW's tempo.
Nothing else needs to be installed: both files run on any 64-bit Windows.

VST3 plug-in
  1. Copy the whole folder "Halvorn TAVRO.vst3" into
         C:\\Program Files\\Common Files\\VST3
     (Windows asks for administrator rights).
  2. Start your DAW and let it rescan its plug-ins.
  3. Insert "Halvorn TAVRO" by Halvorn (category Fx / Modulation) on a track or bus and press
     play: with HOST SYNC on, the movement follows your project's tempo and bar lines.

Standalone application
  "Halvorn TAVRO.exe" runs on its own; keep it in any folder you like and start it from there.
  Choose the audio input and output under Options > Audio/MIDI Settings... The input starts
  muted, to avoid feedback, until you unmute it there. The application remembers its device
  and the effect's settings in %APPDATA%\\Halvorn TAVRO\\Halvorn TAVRO.settings.

Removing
  Delete "Halvorn TAVRO.vst3" from the VST3 folder and "Halvorn TAVRO.exe" wherever you put it.

TAVRO is free software under the GNU General Public License, version 3 or later (LICENSE.txt).
NOTE

(cd "$(dirname "$stage")" && zip -q -r -X "$zip_file" "$name")

# The installer's icon: the application icon in the sizes Windows shows.
icon="build/windows-release/package/halvorn-tavro.ico"
convert Resources/icons/{16x16,24x24,32x32,48x48,64x64,128x128,256x256}/halvorn-tavro.png "$icon"
makensis -V2 -WX -DVERSION="$version" -DSTAGE="$PWD/$stage" -DICON="$PWD/$icon" -DOUTFILE="$setup_file" \
  packaging/windows/tavro-setup.nsi

echo
echo "Windows package: $zip_file"
unzip -l "$zip_file"
echo "Windows installer: $setup_file ($(stat -c %s "$setup_file") bytes)"
