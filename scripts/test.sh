#!/usr/bin/env bash
# Runs every test, stage by stage, the quickest first; the first failure stops the command.
#
#   bash scripts/test.sh                 every stage
#   bash scripts/test.sh tsan windows    only the stages named, in the order below
#
# Stages:
#   release     the release build: the unit tests first (they need only their own program),
#               then everything else it makes (plug-ins, standalone, renderer, the real hosts)
#               and all of their tests
#   package     the Debian package: lintian, installed with apt into a minimal Debian root
#               (cached in /var/cache/tavro-debootstrap), used there and purged
#   sanitizers  clang with AddressSanitizer and UndefinedBehaviorSanitizer: the unit tests, then
#               the libFuzzer targets for TAVRO_FUZZ_SECONDS (default 30) each
#   tsan        ThreadSanitizer (JUCE's modules built the same way): the unit tests and the
#               thread stress test; any report outside tests/threads/tsan.supp fails
#   windows     the Windows build under Wine, compared with the release build's reference
#               render, and its installer
# TAVRO_SKIP_PACKAGE, TAVRO_SKIP_SANITIZERS, TAVRO_SKIP_FUZZ, TAVRO_SKIP_TSAN and
# TAVRO_SKIP_WINDOWS set to 1 leave those out; TAVRO_JOBS sets the parallel jobs (default: the
# cores this process may use). Every compile goes through ccache (cmake/CompilerCache.cmake).
# At the end, also after a failure, a time line shows what each step took.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${TAVRO_JOBS:-$(nproc)}
all_stages=(release package sanitizers tsan windows)

wanted=("$@")
[ ${#wanted[@]} -gt 0 ] || wanted=("${all_stages[@]}")
for stage in "${wanted[@]}"; do
  [[ " ${all_stages[*]} " == *" $stage "* ]] || { echo "test.sh: no stage '$stage' (stages: ${all_stages[*]})" >&2; exit 2; }
done

skipped() {
  local skip="TAVRO_SKIP_${1^^}"
  [ "${!skip:-0}" = 1 ]
}
wants() { ! skipped "$1" && [[ " ${wanted[*]} " == *" $1 "* ]]; }

# --- the time line -----------------------------------------------------------------------------
steps=()
step_name=""
step_start=0
run_start=$SECONDS

time_line() {
  local status=$?
  [ -n "$step_name" ] && steps+=("$(printf '%-28s %6d s  FAILED' "$step_name" $((SECONDS - step_start)))")
  echo
  echo "== time line"
  printf '%s\n' "${steps[@]}"
  printf '%-28s %6d s  %s\n' "total" $((SECONDS - run_start)) "$([ $status -eq 0 ] && echo ok || echo FAILED)"
  if command -v ccache >/dev/null 2>&1; then
    ccache --print-stats 2>/dev/null | awk -F'\t' '
      $1 == "direct_cache_hit" || $1 == "preprocessed_cache_hit" { hits += $2 }
      $1 == "cache_miss" { misses = $2 }
      END { if (hits + misses > 0) printf "compile cache: %d of %d compiles found (%.0f%%)\n", hits, hits + misses, 100 * hits / (hits + misses) }'
  fi
}
trap time_line EXIT

# Runs one step of a stage under its name; a failing command ends the whole run (set -e).
step() {
  step_name=$1
  step_start=$SECONDS
  shift
  echo "== $step_name"
  "$@"
  steps+=("$(printf '%-28s %6d s  ok' "$step_name" $((SECONDS - step_start)))")
  step_name=""
}

# --- the stages --------------------------------------------------------------------------------
ccache --zero-stats >/dev/null 2>&1 || true
step "setup" bash scripts/setup-debian.sh

if wants release; then
  step "release: configure" cmake --preset release
  step "release: unit tests build" cmake --build --preset release --parallel "$jobs" --target tavro_tests
  step "release: unit tests" ctest --preset release --parallel "$jobs" --label-regex '^unit$'
  step "release: build" cmake --build --preset release --parallel "$jobs"
  step "release: other tests" ctest --preset release --parallel "$jobs" --label-exclude '^unit$'
fi

if wants package; then
  package_stage() {
    TAVRO_SKIP_SETUP=1 bash scripts/package-deb.sh
    local as_root=()
    [ "$(id -u)" -eq 0 ] || as_root=(sudo)
    "${as_root[@]}" bash tests/package/test-deb.sh \
      "build/release/halvorn-tavro_$(dpkg-parsechangelog -l packaging/debian/changelog -S Version)_$(dpkg --print-architecture).deb" \
      build/release/tests/host/tavro_host_artefacts/Release/tavro_host build/release/tests/tavro_close_window \
      build/release/screenshots
  }
  step "package" package_stage
fi

if wants sanitizers; then
  step "sanitizers: configure" cmake --preset sanitizers -DTAVRO_FUZZ_SECONDS="${TAVRO_FUZZ_SECONDS:-30}"
  step "sanitizers: build" cmake --build --preset sanitizers --parallel "$jobs"
  step "sanitizers: unit tests" ctest --preset sanitizers --parallel "$jobs"
  if ! skipped fuzz; then
    step "sanitizers: fuzz" ctest --preset fuzz
  fi
fi

if wants tsan; then
  step "tsan: configure" cmake --preset tsan
  step "tsan: build" cmake --build --preset tsan --parallel "$jobs"
  step "tsan: tests" ctest --preset tsan --parallel "$jobs"
fi

if wants windows; then
  step "windows" env TAVRO_LINUX_BUILD=build/release bash scripts/windows-test.sh
fi
