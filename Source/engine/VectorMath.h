#pragma once

#include "engine/ArrayKernels.h"

#include <xsimd/xsimd.hpp>

/** The exponentials and the cosine of the audio path, from xsimd.

    Each function has a scalar form and array forms. The scalar form runs xsimd's SSE2 kernel on
    a register that holds the value in every lane. The array forms run the same kernels on SSE2
    registers (two doubles) or, on processors that have AVX2, on AVX registers (four doubles);
    the exponentials' last step, the scaling by a power of two, is built in fewer instructions
    with the same result (VectorKernels.h). exp2 takes and gives floats but is computed in double.
    No form uses fused multiply-add: every lane goes through the same IEEE additions,
    multiplications, divisions, conversions, roundings and selections in the same order, so all
    forms give the same bits for the same input, on every x86-64 machine and in every build,
    Linux or Windows. Nothing depends on the C library; the processor only decides how many
    values are computed at once.

    Measured over the ranges the engine uses, against the C library's long double functions:
    exp on [-7, 0] within 0.88 ulp; exp2 on every float of [-7, 0] within 0.5 ulp of float
    (0.5 + 3e-9: see exp2); cos on [0, 2 pi] within 1.29 ulp of the result or of 0.5, whichever
    is larger. The cosine's error is that of xsimd's polynomials where the reduced argument nears
    pi/4 (1.14 ulp at 0.7645, where no reduction takes place), plus the rounding of the reduced
    argument to one double (1.28 ulp at 5.5151, where the result is 0.719); its reduction is
    otherwise exact over [0, 2 pi]. */
namespace tavro::vmath
{
using Doubles = xsimd::batch<double, xsimd::sse2>;

/** xsimd's SSE2 exponentials convert the exponent k to a 64-bit integer one lane at a time, in
    C++, which is undefined for a NaN and once |k| reaches 2^63 (|x| beyond about 6e18); such a
    lane's result is a NaN, infinity or zero whatever the conversion gives. The scalar forms
    therefore pass a NaN through as the kernels do (quieted) and limit the argument to +-10000,
    where both exponentials have long overflowed or flushed to zero: the same results, without
    the undefined conversion. The array forms convert with one instruction (VectorKernels.h). */
template <typename Kernel>
inline double scalarExponential (double x, Kernel kernel) noexcept
{
    if (x != x)
        return x + x;

    return kernel (Doubles (x < -1.0e4 ? -1.0e4 : (x > 1.0e4 ? 1.0e4 : x))).get (0);
}

inline double exp (double x) noexcept
{
    return scalarExponential (x, [] (const Doubles& v)
                              { return xsimd::exp (v); });
}
inline double cos (double x) noexcept { return xsimd::cos (Doubles (x)).get (0); }
/** 2^x in float, computed by xsimd's double exp2 (within 1.35 ulp of double over [-7, 0]) and
    rounded once to float. The result is the correctly rounded float, or its neighbour where 2^x
    lies within 1.35 ulp of double of halfway between two floats. xsimd's float exp2 is off by up
    to 1.51 ulp (at -0.498167). */
inline float exp2 (float x) noexcept
{
    return (float) scalarExponential ((double) x, [] (const Doubles& v)
                                      { return xsimd::exp2 (v); });
}
} // namespace tavro::vmath
