#!/usr/bin/env bash
# Validates the built bundle's Turtle with lv2_validate (lv2-dev, using sord_validate): every
# file the manifest names must pass with no error and no warning.
set -euo pipefail
bundle=$1

# lv2_validate passes its arguments on unquoted: the files go to a folder without spaces.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
files=()
for f in manifest.ttl dsp.ttl ui.ttl; do
  [ -f "$bundle/$f" ] || { echo "missing $bundle/$f"; exit 1; }
  cp "$bundle/$f" "$scratch/"
  files+=("$scratch/$f")
done

set +e
output=$(lv2_validate "${files[@]}" 2>&1)
status=$?
set -e
echo "$output"

problems=$(grep -cE '^(error|warning):' <<<"$output" || true)
if [ "$status" -ne 0 ] || [ "$problems" -ne 0 ]; then
  echo "lv2_validate: exit status $status, $problems error or warning lines"
  exit 1
fi
echo "lv2_validate: no errors, no warnings"
