#pragma once

#include <xsimd/xsimd.hpp>

/** The exponentials and the cosine of the audio path, from xsimd, pinned to its SSE2 kernels.

    SSE2 is part of every x86-64 processor, and these kernels use no fused multiply-add, so the
    functions give the same bits on every machine and in every build, Linux or Windows: nothing
    depends on the C library or on the processor the code runs on. Each function has a scalar
    form and an array form. The scalar form runs the same kernel on a register that holds the
    value in every lane, so both forms give the same bits for the same input.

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

/** out[i] = kernel (in[i]) for i < n, a register at a time; a last, partly filled register is
    padded with zeros. in and out may be the same array. */
template <typename Batch, typename Kernel>
inline void forEach (const typename Batch::value_type* in, typename Batch::value_type* out, int n, Kernel kernel) noexcept
{
    constexpr int width = (int) Batch::size;
    int i = 0;
    for (; i + width <= n; i += width)
        kernel (Batch::load_unaligned (in + i)).store_unaligned (out + i);

    if (i < n)
    {
        alignas (16) typename Batch::value_type last[width] = {};
        for (int j = 0; i + j < n; ++j)
            last[j] = in[i + j];
        kernel (Batch::load_aligned (last)).store_aligned (last);
        for (int j = 0; i + j < n; ++j)
            out[i + j] = last[j];
    }
}

/** The array forms: out[i] = exp (in[i]), cos (in[i]), 2^in[i] for i < n. */
inline void exp (const double* in, double* out, int n) noexcept
{
    forEach<Doubles> (in, out, n, [] (const Doubles& x)
                      { return xsimd::exp (x); });
}

inline void cos (const double* in, double* out, int n) noexcept
{
    forEach<Doubles> (in, out, n, [] (const Doubles& x)
                      { return xsimd::cos (x); });
}

inline void exp2 (const float* in, float* out, int n) noexcept
{
    forEach<Floats> (in, out, n, [] (const Floats& x)
                     { return xsimd::exp2 (x); });
}
} // namespace tavro::vmath
