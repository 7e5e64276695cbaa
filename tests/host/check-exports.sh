#!/usr/bin/env bash
# Checks the dynamic symbols that the built VST3 library exports: a Linux VST3 module must export
# GetPluginFactory, ModuleEntry and ModuleExit.
set -euo pipefail
lib="$1"
[ -f "$lib" ] || { echo "no such library: $lib"; exit 1; }

exported=$(nm -D --defined-only "$lib" | awk '$2 == "T" { print $3 }')
status=0
for symbol in GetPluginFactory ModuleEntry ModuleExit; do
  if grep -qx "$symbol" <<<"$exported"; then
    echo "exported: $symbol"
  else
    echo "MISSING export: $symbol"; status=1
  fi
done

# Nothing of the C++ runtime's allocator may be defined by the plug-in: a host's own allocator
# must stay in charge.
if grep -qE '^(_Znwm|_ZdlPv|malloc|free)$' <<<"$exported"; then
  echo "the plug-in exports allocator symbols"; status=1
fi
exit $status
