#!/usr/bin/env bash
# Runs a GoogleTest program and fails unless it passed and at least one test ran: a filter that
# matches nothing must not look like success.
#
#   run-gtest-requiring-passes.sh PROGRAM [GTEST ARGS...]
set -uo pipefail

output=$("$@" 2>&1)
status=$?
printf '%s\n' "$output"

[ "$status" -eq 0 ] || exit "$status"
grep -Eq '^\[  PASSED  \] [1-9][0-9]* tests?' <<<"$output" || { echo "no test ran" >&2; exit 1; }
