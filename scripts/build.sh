#!/usr/bin/env bash
# Builds everything in the release configuration and installs the VST3 and LV2 plug-ins into the
# user's folders (~/.vst3 and ~/.lv2), where Linux hosts look for them.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${TAVRO_JOBS:-$(nproc)}

bash scripts/setup-debian.sh
cmake --preset release
cmake --build --preset release --parallel "$jobs"
# The benchmarks too (the test command leaves them out: it runs none of them).
cmake --build --preset release --parallel "$jobs" --target tavro_benchmarks

artefacts="$PWD/build/release/Tavro_artefacts/Release"
bundle="$artefacts/VST3/Halvorn TAVRO.vst3"
lv2_bundle="$artefacts/LV2/Halvorn TAVRO.lv2"
standalone="$artefacts/Standalone/Halvorn TAVRO"

vst3_dir="${VST3_PATH:-$HOME/.vst3}"
mkdir -p "$vst3_dir"
rm -rf "$vst3_dir/Halvorn TAVRO.vst3"
cp -R "$bundle" "$vst3_dir/"

# LV2_PATH, if set, is a host's search path: the bundle goes into its first folder.
lv2_path="${LV2_PATH:-}"
lv2_dir="${lv2_path%%:*}"
lv2_dir="${lv2_dir:-$HOME/.lv2}"
mkdir -p "$lv2_dir"
rm -rf "$lv2_dir/Halvorn TAVRO.lv2"
cp -R "$lv2_bundle" "$lv2_dir/"

# The demo: a 128 BPM kick-and-chord loop rendered through the effect by the offline renderer,
# with no display or sound card needed. Listen to the two files and look at the plot.
renderer="$PWD/build/release/bin/tavro-render"
demo="$PWD/build/release/demo"
echo
"$renderer" --demo "$demo" --overwrite

cat <<MSG

Halvorn TAVRO is built.
  VST3 plug-in:  $bundle
  installed to:  $vst3_dir/Halvorn TAVRO.vst3  (rescan plug-ins in your DAW)
  LV2 plug-in:   $lv2_bundle
  installed to:  $lv2_dir/Halvorn TAVRO.lv2
  standalone:    "$standalone"
                 start it from a desktop session; pick your audio device under Options.
  renderer:      $renderer  (the effect on audio files: --help)
  benchmarks:    $PWD/build/release/benchmarks/tavro_benchmarks
  demo:          $demo/tavro-demo-dry.wav  (the dry loop)
                 $demo/tavro-demo-processed.wav  (through Drop Pump)
                 $demo/tavro-demo-plot.png  (what the effect did)
MSG
