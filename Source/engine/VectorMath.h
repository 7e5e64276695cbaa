#pragma once

#include "engine/ArrayKernels.h"

#include <xsimd/xsimd.hpp>

/** The exponentials and the cosine of the audio path, from xsimd.

    Each function has a scalar form and array forms. The scalar form runs xsimd's SSE2 kernel on
    a register that holds the value in every lane. The array forms run the same kernels on SSE2
    registers (two doubles or four floats) or, on processors that have AVX2, on AVX registers
    (four doubles or eight floats); the exponential's last step, the scaling by a power of two,
    is built in fewer instructions with the same result (VectorKernels.h). No form uses fused
    multiply-add: every lane goes through the same IEEE additions, multiplications, divisions,
    roundings and selections in the same order, so all forms give the same bits for the same
    input, on every x86-64 machine and in every build, Linux or Windows. Nothing depends on the
    C library; the processor only decides how many values are computed at once.

    Measured over the ranges the engine uses, against the C library's long double functions:
    exp on [-7, 0] within 0.88 ulp; exp2 in float on [-7, 0] within 1.6 ulp; cos on [0, 2 pi]
    within 1.5 ulp of the result or of 0.5, whichever is larger. */
namespace tavro::vmath
{
using Doubles = xsimd::batch<double, xsimd::sse2>;
using Floats = xsimd::batch<float, xsimd::sse2>;

inline double exp (double x) noexcept { return xsimd::exp (Doubles (x)).get (0); }
inline double cos (double x) noexcept { return xsimd::cos (Doubles (x)).get (0); }
inline float exp2 (float x) noexcept { return xsimd::exp2 (Floats (x)).get (0); }
} // namespace tavro::vmath
