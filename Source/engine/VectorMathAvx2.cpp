// The only file compiled for AVX2 (without fused multiply-add). It holds nothing but the table of
// the array forms on AVX registers, made of constants: no code of it runs unless the table is
// chosen, which fastestKernels() does only on a processor with AVX2. The engine needs AVX2, not
// just AVX: with AVX alone GCC 12 turns xsimd's blends into one branch per lane, for want of
// AVX2's 256-bit integer comparisons, and the kernels gain little over SSE2.
// tests/engine/check-avx-code.sh checks that no function of the built programs but these array
// forms holds an AVX instruction.
#include "engine/VectorKernels.h"

#if ! defined(__AVX2__) || defined(__FMA__)
#error "this file is compiled with -mavx2 and without fused multiply-add"
#endif

namespace tavro::vmath
{
const ArrayKernels avx2Kernels = kernels::tableOf<xsimd::avx2> ("AVX2");
} // namespace tavro::vmath
