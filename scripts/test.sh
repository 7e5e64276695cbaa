#!/usr/bin/env bash
# Runs every test: installs what is missing, builds the release configuration once (plug-in,
# standalone, tests, benchmarks), runs all of its tests, then builds the sanitizer configuration
# and runs the processor-level tests under AddressSanitizer and UndefinedBehaviorSanitizer, then
# the same tests and the thread stress test under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${TAVRO_JOBS:-$(nproc)}

bash scripts/setup-debian.sh

echo "== release build"
cmake --preset release
cmake --build --preset release --parallel "$jobs"

echo "== release tests"
ctest --preset release --parallel "$jobs"

# ---------------------------------------------------------------------------------------------
# The Debian package, made from the release build and checked by lintian, then installed with
# apt into a minimal Debian root (cached in /var/cache/tavro-debootstrap), used there and purged.
if [ "${TAVRO_SKIP_PACKAGE:-0}" != 1 ]; then
  echo "== Debian package"
  start=$(date +%s)
  TAVRO_SKIP_SETUP=1 bash scripts/package-deb.sh
  as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  "${as_root[@]}" bash tests/package/test-deb.sh \
    "build/release/halvorn-tavro_$(dpkg-parsechangelog -l packaging/debian/changelog -S Version)_$(dpkg --print-architecture).deb" \
    build/release/tests/host/tavro_host_artefacts/Release/tavro_host build/release/tests/tavro_close_window \
    build/release/screenshots
  echo "Debian package stage took $(($(date +%s) - start)) s"
fi

if [ "${TAVRO_SKIP_SANITIZERS:-0}" != 1 ]; then
  echo "== sanitizer build"
  cmake --preset sanitizers
  cmake --build --preset sanitizers --parallel "$jobs" --target tavro_tests tavro_render_unit_tests
  echo "== sanitizer tests"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --preset sanitizers --parallel "$jobs"
fi

# ---------------------------------------------------------------------------------------------
# Threads: the shared code (JUCE's modules included) built with ThreadSanitizer; the unit tests
# and the thread stress test run under it. Any report outside tests/threads/tsan.supp fails.
if [ "${TAVRO_SKIP_TSAN:-0}" != 1 ]; then
  echo "== tsan build"
  cmake --preset tsan
  cmake --build --preset tsan --parallel "$jobs"
  echo "== tsan tests"
  ctest --preset tsan --parallel "$jobs"
fi

# ---------------------------------------------------------------------------------------------
# Fuzz: the state reader and the preset file reader under libFuzzer (clang, AddressSanitizer,
# UndefinedBehaviorSanitizer), each for a bounded time (TAVRO_FUZZ_SECONDS, default 30). A crash,
# a sanitizer report, a hang, or a refused input that changed a parameter fails the stage.
if [ "${TAVRO_SKIP_FUZZ:-0}" != 1 ]; then
  echo "== fuzz build"
  cmake --preset fuzz -DTAVRO_FUZZ_SECONDS="${TAVRO_FUZZ_SECONDS:-30}"
  cmake --build --preset fuzz --parallel "$jobs"
  echo "== fuzz tests"
  ctest --preset fuzz
fi

# ---------------------------------------------------------------------------------------------
# Windows: the deliverables cross-built for Windows x86-64 and tested under Wine, against the
# release build's reference render (scripts/windows-test.sh).
if [ "${TAVRO_SKIP_WINDOWS:-0}" != 1 ]; then
  echo "== windows"
  TAVRO_LINUX_BUILD=build/release bash scripts/windows-test.sh
fi
