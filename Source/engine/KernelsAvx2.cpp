// The only file compiled for AVX2, without fused multiply-add (VectorMath.h, rules 2 and 3). It
// holds nothing but the table of the kernels on AVX registers, made of constants: no code of it
// runs unless fastestKernels() chooses the table, which it does only on a processor with AVX2.
// The engine needs AVX2, not just AVX: with AVX alone GCC 12 turns xsimd's blends into one
// branch per lane, for want of AVX2's 256-bit integer comparisons, and the kernels gain little
// over SSE2.
#include "engine/KernelsOn.h"

#if ! defined(__AVX2__) || defined(__FMA__)
#error "this file is compiled with -mavx2 and without fused multiply-add"
#endif

namespace tavro::vmath
{
const Kernels avx2Kernels = kernelsOn<xsimd::avx2> ("AVX2");
} // namespace tavro::vmath
