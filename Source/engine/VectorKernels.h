#pragma once

#include "engine/ArrayKernels.h"

#include <xsimd/xsimd.hpp>

/** The array forms of VectorMath.h for one instruction set, included only by the file that
    builds that set's table. Each function is flattened: xsimd's kernels are inlined whole into
    its loop (the cosine, with its argument reduction, is otherwise left out of line), so that
    nothing compiled for the set is shared with the rest of the program. */
namespace tavro::vmath::kernels
{
template <typename Arch>
struct ArrayForms
{
    using Doubles = xsimd::batch<double, Arch>;
    using Floats = xsimd::batch<float, Arch>;

    [[gnu::flatten]] static void exp (const double* in, double* out, int n) noexcept
    {
        forEach<Doubles> (in, out, n, [] (const Doubles& x)
                          { return xsimd::exp (x); });
    }

    [[gnu::flatten]] static void cos (const double* in, double* out, int n) noexcept
    {
        forEach<Doubles> (in, out, n, [] (const Doubles& x)
                          { return xsimd::cos (x); });
    }

    [[gnu::flatten]] static void exp2 (const float* in, float* out, int n) noexcept
    {
        forEach<Floats> (in, out, n, [] (const Floats& x)
                         { return xsimd::exp2 (x); });
    }

private:
    /** out[i] = kernel (in[i]) for i < n, a register at a time; a last, partly filled register
        is padded with zeros. Loads and stores are unaligned: nothing here relies on the stack
        being aligned to a whole register. */
    template <typename Batch, typename Kernel>
    static void forEach (const typename Batch::value_type* in, typename Batch::value_type* out, int n, Kernel kernel) noexcept
    {
        constexpr int width = (int) Batch::size;
        int i = 0;
        for (; i + width <= n; i += width)
            kernel (Batch::load_unaligned (in + i)).store_unaligned (out + i);

        if (i < n)
        {
            typename Batch::value_type last[width] = {};
            for (int j = 0; i + j < n; ++j)
                last[j] = in[i + j];
            kernel (Batch::load_unaligned (last)).store_unaligned (last);
            for (int j = 0; i + j < n; ++j)
                out[i + j] = last[j];
        }
    }
};

template <typename Arch>
constexpr ArrayKernels tableOf (const char* name) noexcept
{
    return { name, ArrayForms<Arch>::exp, ArrayForms<Arch>::cos, ArrayForms<Arch>::exp2 };
}
} // namespace tavro::vmath::kernels
