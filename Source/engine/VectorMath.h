#pragma once

#include <xsimd/xsimd.hpp>

/** The audio path's exponentials and cosine, from xsimd, and the rules that give the engine's
    output the same bits on every x86-64 machine, in every build, Linux or Windows. This is the
    one place that states them; the code that keeps each rule points back here.

    1. The scalar and kernel forms give the same bits. Each function below has a scalar form and
       kernel forms, which compute a whole array at once (Kernels.h). The scalar form runs
       xsimd's SSE2 code on a register that holds the value in every lane; the kernels run the
       same code on SSE2 registers (two doubles) or AVX registers (four doubles), every lane
       through the same IEEE additions, multiplications, divisions, conversions, roundings and
       selections in the same order. Only the exponentials' last step, the scaling by a power of
       two, is built in fewer instructions with the same result (KernelsOn.h). The chunk's mix
       (ChunkMix.h) is a kernel on the same terms. Nothing depends on the C library.
    2. No fused multiply-add and no contraction: a fused step rounds once where the formulas
       round twice. Our code is compiled with -ffp-contract=off -fno-fast-math, the AVX2 file with
       -mavx2 -mno-fma (CMakeLists.txt), and KernelsAvx2.cpp refuses to compile otherwise.
    3. AVX2 is chosen once per processor, else SSE2: an engine takes fastestKernels() (Kernels.h)
       when it is made and keeps it; the processor decides only how many values are computed at
       once. KernelsAvx2.cpp is the only file compiled for AVX2, and a test reads the built
       programs' machine code to make sure no other function holds an AVX instruction
       (tests/engine/check-avx-code.sh).
    4. The engine works a chunk of samples at a time (the chunk plan, beside runChain in
       ModulationEngine.cpp), but every sample goes through the formulas' operations in their
       order: chunking changes no bit.

    The tests hold each rule: VectorMathTests (1, with xsimd's own functions over the whole line),
    TranscriptionTests (an engine on AVX2 and one held to SSE2 against each other and against the
    literal transcription given these scalar forms, bit for bit), the reference render compared
    between the Linux and Windows builds (tests/host/ReferenceRenderTests.cpp).

    Measured over the ranges the engine uses, against the C library's long double functions:
    exp on [-7, 0] within 0.88 ulp; exp2 on every float of [-7, 0] within 0.5 ulp of float
    (0.5 + 3e-9: see exp2); cos on [0, 2 pi] within 1.29 ulp of the result or of 0.5, whichever
    is larger. The cosine's error is that of xsimd's polynomials where the reduced argument nears
    pi/4 (1.14 ulp at 0.7645, where no reduction takes place), plus the rounding of the reduced
    argument to one double (1.28 ulp at 5.5151, where the result is 0.719); its reduction is
    otherwise exact over [0, 2 pi]. */

// The kernels use xsimd's internal steps of its exponentials (KernelsOn.h), and the bits of every
// form were proven with this version. On an upgrade, read the new exp_reduction and cosine
// against KernelsOn.h, then run VectorMathTests, TranscriptionTests and the Windows stage (the
// reference render); the proofs hold only once those pass.
static_assert (XSIMD_VERSION_MAJOR == 8 && XSIMD_VERSION_MINOR == 1 && XSIMD_VERSION_PATCH == 0,
               "the vector maths were proven with xsimd 8.1.0: re-prove them on this version (see above)");

namespace tavro::vmath
{
using Doubles = xsimd::batch<double, xsimd::sse2>;

/** xsimd's SSE2 exponentials convert the exponent k to a 64-bit integer one lane at a time, in
    C++, which is undefined for a NaN and once |k| reaches 2^63 (|x| beyond about 6e18); such a
    lane's result is a NaN, infinity or zero whatever the conversion gives. The scalar forms
    therefore pass a NaN through as the kernels do (quieted) and limit the argument to +-10000,
    where both exponentials have long overflowed or flushed to zero: the same results, without
    the undefined conversion. The kernels convert with one instruction (KernelsOn.h). */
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
