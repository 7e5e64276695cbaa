#!/usr/bin/env bash
# Runs every test, stage by stage; the first failure stops the command.
#
#   bash scripts/test.sh                 every stage
#   bash scripts/test.sh tsan windows    only the stages named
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
# The release stage runs first and alone. The others then run side by side, each with its output
# in build/test-logs/STAGE.log (shown when it ends): each has long stretches of waiting (for
# Wine, for displays, for apt) that the others fill. A failing stage stops the rest.
#
# TAVRO_SKIP_PACKAGE, TAVRO_SKIP_SANITIZERS, TAVRO_SKIP_FUZZ, TAVRO_SKIP_TSAN and
# TAVRO_SKIP_WINDOWS set to 1 leave those out; TAVRO_JOBS sets the parallel jobs of each stage
# (default: the cores this process may use). Every compile goes through ccache
# (cmake/CompilerCache.cmake). At the end, also after a failure, a time line shows each step.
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

logs="$PWD/build/test-logs"
rm -rf "$logs"
mkdir -p "$logs"

# --- the time line -----------------------------------------------------------------------------
# Each step appends "name seconds status" to its stage's file in $logs; the time line reads them.
run_start=$SECONDS
current_steps=""

in_stage_job=""

step() {
  local name=$1 start=$SECONDS
  shift
  echo "== $name"
  [ -z "$in_stage_job" ] || echo "== $name" >&3
  printf '%s\t%s\t%s\n' "$name" "-" "running" >>"$current_steps"
  "$@"
  sed -i '$d' "$current_steps"
  printf '%s\t%s\t%s\n' "$name" $((SECONDS - start)) "ok" >>"$current_steps"
}

time_line() {
  local status=$? file name seconds result
  trap - EXIT
  # A stage still running (stopped by a failure elsewhere) is ended with everything it started.
  for pid in "${!stage_of[@]}"; do kill -- "-$pid" 2>/dev/null || true; done
  echo
  echo "== time line"
  for file in "$logs"/*.steps; do
    [ -f "$file" ] || continue
    while IFS=$'\t' read -r name seconds result; do
      # The step a failure ended is the one still running in the failing stage's file; a step
      # still running elsewhere was stopped because of it.
      if [ "$result" = running ]; then
        seconds="-"
        result=stopped
        [ "$file" = "${failed_steps:-$current_steps}" ] && result=FAILED
      fi
      printf '%-28s %6s s  %s\n' "$name" "$seconds" "$result"
    done <"$file"
  done
  [ -n "${side_by_side:-}" ] && printf '%-28s %6d s\n' "(side by side, in all)" "$side_by_side"
  printf '%-28s %6d s  %s\n' "total" $((SECONDS - run_start)) "$([ $status -eq 0 ] && echo ok || echo FAILED)"
  if command -v ccache >/dev/null 2>&1; then
    ccache --print-stats 2>/dev/null | awk -F'\t' '
      $1 == "direct_cache_hit" || $1 == "preprocessed_cache_hit" { hits += $2 }
      $1 == "cache_miss" { misses = $2 }
      END { if (hits + misses > 0) printf "compile cache: %d of %d compiles found (%.0f%%)\n", hits, hits + misses, 100 * hits / (hits + misses) }'
  fi
  exit "$status"
}
declare -A stage_of=()
trap time_line EXIT

# --- the stages --------------------------------------------------------------------------------
package_stage() {
  step "package" bash -c '
    TAVRO_SKIP_SETUP=1 bash scripts/package-deb.sh
    as_root=()
    [ "$(id -u)" -eq 0 ] || as_root=(sudo)
    "${as_root[@]}" bash tests/package/test-deb.sh \
      "build/release/halvorn-tavro_$(dpkg-parsechangelog -l packaging/debian/changelog -S Version)_$(dpkg --print-architecture).deb" \
      build/release/tests/host/tavro_host_artefacts/Release/tavro_host build/release/tests/tavro_close_window \
      build/release/screenshots'
}

sanitizers_stage() {
  step "sanitizers: configure" cmake --preset sanitizers -DTAVRO_FUZZ_SECONDS="${TAVRO_FUZZ_SECONDS:-30}"
  step "sanitizers: build" cmake --build --preset sanitizers --parallel "$jobs"
  step "sanitizers: unit tests" ctest --preset sanitizers --parallel "$jobs"
  if ! skipped fuzz; then
    step "sanitizers: fuzz" ctest --preset fuzz
  fi
}

tsan_stage() {
  step "tsan: configure" cmake --preset tsan
  step "tsan: build" cmake --build --preset tsan --parallel "$jobs"
  step "tsan: tests" ctest --preset tsan --parallel "$jobs"
}

windows_stage() {
  step "windows" env TAVRO_LINUX_BUILD=build/release bash scripts/windows-test.sh
}

ccache --zero-stats >/dev/null 2>&1 || true
current_steps="$logs/0-setup.steps"
step "setup" bash scripts/setup-debian.sh

if wants release; then
  current_steps="$logs/1-release.steps"
  step "release: configure" cmake --preset release
  step "release: unit tests build" cmake --build --preset release --parallel "$jobs" --target tavro_unit_tests
  step "release: unit tests" ctest --preset release --parallel "$jobs" --label-regex '^unit$'
  step "release: build" cmake --build --preset release --parallel "$jobs"
  step "release: other tests" ctest --preset release --parallel "$jobs" --label-exclude '^unit$'
fi

# The other stages side by side, each in its own process group (so that a failure elsewhere ends
# all of it), its step headers on the terminal and its whole output in its log.
set -m
exec 3>&1
side_start=$SECONDS
for stage in package sanitizers tsan windows; do
  wants "$stage" || continue
  (
    current_steps="$logs/2-$stage.steps"
    in_stage_job=1
    "${stage}_stage"
  ) >"$logs/$stage.log" 2>&1 &
  stage_of[$!]=$stage
done
set +m

while [ ${#stage_of[@]} -gt 0 ]; do
  status=0
  wait -n -p ended "${!stage_of[@]}" || status=$?
  stage=${stage_of[$ended]}
  unset "stage_of[$ended]"
  echo
  echo "== $stage ended ($([ $status -eq 0 ] && echo ok || echo "FAILED, status $status")): its output, build/test-logs/$stage.log"
  cat "$logs/$stage.log"
  if [ $status -ne 0 ]; then
    failed_steps="$logs/2-$stage.steps"
    side_by_side=$((SECONDS - side_start))
    exit "$status"
  fi
done
side_by_side=$((SECONDS - side_start))
