#!/usr/bin/env bash
# Builds the Windows x86-64 deliverables and their tests (cross-built with mingw-w64, preset
# windows-release) and runs the tests under Wine:
#   - the unit tests (tavro_tests);
#   - the real host (tests/host/) loading the Windows plug-in DLL, its output compared with the
#     reference render that the Linux release build's host wrote;
#   - exports, imports and version resources read from the built files;
#   - the standalone application on a virtual display;
#   - the installer (scripts/windows-package.sh): install, upgrade and uninstall
#     (tests/package/test-windows-installer.sh).
# All Wine processes run in a private prefix made for this run and ended with it.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${TAVRO_JOBS:-$(nproc)}
linux_build=${TAVRO_LINUX_BUILD:-build/release}

# First the build; then this script again on a private virtual display (run-on-private-display.sh
# exports DISPLAY), for the tests and the installer. (The standalone test starts a display of its
# own.)
if [ -z "${TAVRO_WINDOWS_TEST_DISPLAY:-}" ]; then
  bash scripts/setup-debian.sh

  # The reference render comes from the Linux release build's host tests (scripts/test.sh runs them
  # first); make it here when this script runs on its own.
  reference="$PWD/$linux_build/reference-render/host.f32"
  if [ ! -f "$reference" ]; then
    echo "== Linux reference render"
    cmake --preset release
    cmake --build --preset release --parallel "$jobs" --target tavro_host
    ctest --preset release -R '^host\.ReferenceRender\.'
  fi

  echo "== Windows build"
  start=$(date +%s)
  cmake --preset windows-release -DTAVRO_LINUX_REFERENCE_RENDER="$reference"
  cmake --build --preset windows-release --parallel "$jobs"
  echo "Windows build took $(($(date +%s) - start)) s"

  # Wine's desktop takes this screen's size, which the standalone test's own display shares.
  TAVRO_DISPLAY_SCREEN=1280x1024x24 exec bash tests/editor/run-on-private-display.sh \
    bash -c 'TAVRO_WINDOWS_TEST_DISPLAY="$DISPLAY" exec bash "$0"' "$PWD/scripts/windows-test.sh"
fi

echo "== Windows tests under Wine"
start=$(date +%s)
WINEPREFIX=$(mktemp -d /tmp/tavro-wine.XXXXXX)
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT

# Wine's background services must not hold ctest's output pipes: start them here, with the
# standard streams closed, and keep the server up for the whole run.
wineserver -p </dev/null >/dev/null 2>&1
wineboot --init </dev/null >/dev/null 2>&1
echo "Wine prefix ready in $(($(date +%s) - start)) s"

# Known Windows faults, reported and waiting for their fix in the code they test. They are left
# out by name, and listed on every run so that nobody mistakes them for passing.
known_faults=()
exclude=""
if [ ${#known_faults[@]} -gt 0 ]; then
  printf 'NOT RUN on Windows (known fault): %s\n' "${known_faults[@]}"
  exclude="^($(IFS='|'; echo "${known_faults[*]}"))\$"
fi

ctest --preset windows-release --parallel "$jobs" --timeout 300 ${exclude:+--exclude-regex "$exclude"}
echo "Windows tests took $(($(date +%s) - start)) s"

# How far the Windows build's output is from the Linux build's, as the host test measured it.
grep -h 'largest difference from the reference' build/windows-release/Testing/Temporary/LastTest.log | tail -1 || true

# The installer, made as scripts/windows-package.sh makes it for users, installed, upgraded and
# uninstalled in this prefix.
echo "== Windows installer under Wine"
start=$(date +%s)
TAVRO_SKIP_SETUP=1 TAVRO_JOBS="$jobs" bash scripts/windows-package.sh >/dev/null
windows_release=build/windows-release
bash tests/package/test-windows-installer.sh \
  "$windows_release/Halvorn-TAVRO-$(bash scripts/version.sh)-windows-x64-setup.exe" \
  "$windows_release/Tavro_artefacts/Release/VST3/Halvorn TAVRO.vst3" \
  "$windows_release/Tavro_artefacts/Release/Standalone/Halvorn TAVRO.exe" \
  "$windows_release/tests/host/tavro_host_artefacts/Release/tavro_host.exe"
echo "Windows installer tests took $(($(date +%s) - start)) s"
