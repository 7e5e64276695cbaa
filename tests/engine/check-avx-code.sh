#!/usr/bin/env bash
# Usage: check-avx-code.sh OBJDUMP BINARY...
# The AVX2 kernels (Source/engine/KernelsAvx2.cpp) are the only code compiled for AVX2, and the
# engine calls them only on processors that have AVX2 (Source/engine/VectorMath.h, rule 3). This
# reads the machine code of each built binary and fails unless every kernel of the table
# (struct Kernels in Source/engine/Kernels.h) holds AVX instructions on AVX registers and no other
# function holds an AVX instruction (a VEX-encoded one, or one on a 256-bit register): such a
# function could run on a processor without AVX. That is what would happen if the compiler
# inlined code from the AVX2 file into common code, if the linker kept the AVX2 file's copy of a
# function that other files share, or if the AVX2 file had static initialisers. The binaries must
# have their symbols.
set -euo pipefail

objdump=$1
shift

# The kernels, as the table declares them: its members that point to functions.
table="$(dirname "$0")/../../Source/engine/Kernels.h"
expected=$(awk '/^struct Kernels$/ { inside = 1 } inside && /^};/ { inside = 0 }
  inside && match($0, /\(\*[A-Za-z0-9_]+\)/) { print substr($0, RSTART + 2, RLENGTH - 3) }' "$table" | sort)
[ -n "$expected" ] || { echo "no kernels found in $table"; exit 1; }
kernel_prefix='tavro::vmath::KernelsOn<xsimd::avx2>::'

status=0
for binary in "$@"; do
  functions=$("$objdump" -d --no-show-raw-insn -C "$binary" | awk '
    /^[0-9a-f]+ <.*>:$/ { name = substr($0, index($0, "<") + 1); sub(/>:$/, "", name); next }
    /^ *[0-9a-f]+:\t(v[a-z0-9]+[ \t]|.*%ymm)/ { if (!(name in seen)) { seen[name] = 1; print name } }')

  found=$(grep -F "$kernel_prefix" <<<"$functions" | sed "s/^.*KernelsOn<xsimd::avx2>:://; s/(.*$//" | sort -u || true)
  others=$(grep -vF "$kernel_prefix" <<<"$functions" | grep -v '^$' || true)

  echo "$(basename "$binary"): AVX instructions in the AVX2 kernels" $found
  if [ "$found" != "$expected" ]; then
    echo "  expected exactly the table's kernels:" $expected
    status=1
  fi
  if [ -n "$others" ]; then
    echo "  AVX instructions outside the AVX2 kernels, in:"
    sed 's/^/    /' <<<"$others"
    status=1
  fi
done
exit $status
