#!/usr/bin/env bash
# Usage: check-avx-code.sh OBJDUMP BINARY...
# The AVX2 array forms of the vector maths (Source/engine/VectorMathAvx2.cpp) are the only code
# compiled for AVX2, and the engine calls them only on processors that have AVX2. This reads the
# machine code of each built binary and fails if any function other than those array forms holds
# an AVX instruction (a VEX-encoded one, or one on a 256-bit register): such a function could
# run on a processor without AVX. That is what would happen if the compiler inlined code from
# the AVX2 file into common code, if the linker kept the AVX2 file's copy of a function that
# other files share, or if the AVX2 file had static initialisers. The binaries must have their symbols.
set -euo pipefail

objdump=$1
shift

status=0
for binary in "$@"; do
  functions=$("$objdump" -d --no-show-raw-insn -C "$binary" | awk '
    /^[0-9a-f]+ <.*>:$/ { name = substr($0, index($0, "<") + 1); sub(/>:$/, "", name); next }
    /^ *[0-9a-f]+:\t(v[a-z0-9]+[ \t]|.*%ymm)/ { if (!(name in seen)) { seen[name] = 1; print name } }')

  kernels=$(grep -c 'ArrayForms<xsimd::avx2>::' <<<"$functions" || true)
  others=$(grep -v 'ArrayForms<xsimd::avx2>::' <<<"$functions" | grep -v '^$' || true)

  echo "$(basename "$binary"): AVX instructions in $kernels AVX2 array forms"
  if [ "$kernels" -ne 5 ]; then
    echo "  expected exactly the 5 AVX2 array forms (exp, cos, exp2, mixStereo, mixMono)"
    status=1
  fi
  if [ -n "$others" ]; then
    echo "  AVX instructions outside the AVX2 array forms, in:"
    sed 's/^/    /' <<<"$others"
    status=1
  fi
done
exit $status
