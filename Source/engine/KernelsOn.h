#pragma once

#include "engine/ChunkMix.h"
#include "engine/Kernels.h"
#include "engine/VectorMath.h"

/** The kernels for one instruction set (KernelsOn<Arch>), included only by the file that makes
    that set's table. Each function is flattened: xsimd's code is inlined whole into its loop (the
    cosine, with its argument reduction, is otherwise left out of line), so that nothing compiled
    for the set is shared with the rest of the program (VectorMath.h, rule 3). */
namespace tavro::vmath
{
namespace detail
{
    /** 2^k for the integer-valued k of xsimd's exponential, built as xsimd's ldexp builds it,
        (k + 1023) << 52 taken as a double, but from k converted to int32 in one instruction in place
        of xsimd's conversion to int64, which instruction sets before AVX-512 make one lane at a time
        through memory. For every lane whose result an exponential keeps (see exponential below)
        both conversions give k; for NaN both give a value whose low twelve bits are zero, so 2^k is
        1.0 either way. */
    template <typename Arch>
    struct PowerOfTwo;

    template <>
    struct PowerOfTwo<xsimd::sse2>
    {
        static xsimd::batch<double, xsimd::sse2> of (const xsimd::batch<double, xsimd::sse2>& k) noexcept
        {
            const auto k32 = _mm_cvttpd_epi32 (k); // two int32 in the low half
            const auto k64 = _mm_unpacklo_epi32 (k32, _mm_srai_epi32 (k32, 31));
            return _mm_castsi128_pd (_mm_slli_epi64 (_mm_add_epi64 (k64, _mm_set1_epi64x (1023)), 52));
        }
    };

#if XSIMD_WITH_AVX2
    template <>
    struct PowerOfTwo<xsimd::avx2>
    {
        static xsimd::batch<double, xsimd::avx2> of (const xsimd::batch<double, xsimd::avx2>& k) noexcept
        {
            const auto k64 = _mm256_cvtepi32_epi64 (_mm256_cvttpd_epi32 (k));
            return _mm256_castsi256_pd (_mm256_slli_epi64 (_mm256_add_epi64 (k64, _mm256_set1_epi64x (1023)), 52));
        }
    };
#endif

    /** One of xsimd's double-precision exponentials (Tag: exp_tag for xsimd::exp, exp2_tag
        for xsimd::exp2): its own reduction, polynomial and finishing steps, in its order, then the
        scaling by 2^k of PowerOfTwo in place of its ldexp, and its two selections: the same
        operations as in xsimd's function, so the same bits (VectorMath.h, rule 1, and the version
        pinned there); the tests compare the two over the whole line, infinities and NaNs included. The lanes whose result is
        kept have k within -1023..1024 (exp: |x| < 710; exp2: |x| < 1023), where both conversions
        agree. */
    template <xsimd::kernel::detail::exp_reduction_tag Tag, typename Arch>
    inline xsimd::batch<double, Arch> exponential (const xsimd::batch<double, Arch>& self) noexcept
    {
        using Batch = xsimd::batch<double, Arch>;
        using Reduction = xsimd::kernel::detail::exp_reduction<double, Arch, Tag>;

        Batch hi, lo, x;
        const auto k = Reduction::reduce (self, hi, lo, x);
        auto c = Reduction::approx (x);
        c = Reduction::finalize (x, c, hi, lo);
        c = xsimd::select (self <= Reduction::minlog(), Batch (0.0), c * PowerOfTwo<Arch>::of (k));
        return xsimd::select (self >= Reduction::maxlog(), xsimd::constants::infinity<Batch>(), c);
    }

    template <typename Arch>
    inline xsimd::batch<double, Arch> exp (const xsimd::batch<double, Arch>& x) noexcept
    {
        return exponential<xsimd::kernel::detail::exp_tag> (x);
    }

    template <typename Arch>
    inline xsimd::batch<double, Arch> exp2 (const xsimd::batch<double, Arch>& x) noexcept
    {
        return exponential<xsimd::kernel::detail::exp2_tag> (x);
    }

    /** A register of floats as two registers of doubles (its lower and upper halves), exactly, and
        back, rounding each double once to the nearest float. */
    template <typename Arch>
    struct Widening;

    template <>
    struct Widening<xsimd::sse2>
    {
        using Doubles = xsimd::batch<double, xsimd::sse2>;
        using Floats = xsimd::batch<float, xsimd::sse2>;

        static Doubles lower (const Floats& x) noexcept { return _mm_cvtps_pd (x); }
        static Doubles upper (const Floats& x) noexcept { return _mm_cvtps_pd (_mm_movehl_ps (x, x)); }
        static Floats join (const Doubles& lower, const Doubles& upper) noexcept
        {
            return _mm_movelh_ps (_mm_cvtpd_ps (lower), _mm_cvtpd_ps (upper));
        }
    };

#if XSIMD_WITH_AVX2
    template <>
    struct Widening<xsimd::avx2>
    {
        using Doubles = xsimd::batch<double, xsimd::avx2>;
        using Floats = xsimd::batch<float, xsimd::avx2>;

        static Doubles lower (const Floats& x) noexcept { return _mm256_cvtps_pd (_mm256_castps256_ps128 (x)); }
        static Doubles upper (const Floats& x) noexcept { return _mm256_cvtps_pd (_mm256_extractf128_ps (x, 1)); }
        static Floats join (const Doubles& lower, const Doubles& upper) noexcept
        {
            return _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm256_cvtpd_ps (lower)), _mm256_cvtpd_ps (upper), 1);
        }
    };
#endif

} // namespace detail

template <typename Arch>
struct KernelsOn
{
    using Doubles = xsimd::batch<double, Arch>;
    using Floats = xsimd::batch<float, Arch>;

    [[gnu::flatten]] static void exp (const double* in, double* out, int n) noexcept
    {
        forEach<Doubles> (in, out, n, [] (const Doubles& x)
                          { return detail::exp (x); });
    }

    [[gnu::flatten]] static void cos (const double* in, double* out, int n) noexcept
    {
        forEach<Doubles> (in, out, n, [] (const Doubles& x)
                          { return xsimd::cos (x); });
    }

    [[gnu::flatten]] static void exp2 (const float* in, float* out, int n) noexcept
    {
        // In double, rounded once to float: see vmath::exp2.
        using W = detail::Widening<Arch>;
        forEach<Floats> (in, out, n, [] (const Floats& x)
                         { return W::join (detail::exp2 (W::lower (x)), detail::exp2 (W::upper (x))); });
    }

    [[gnu::flatten]] static void mixChunkStereo (const ChunkMix& c, float* left, float* right, int n) noexcept
    {
        mixChunk<true> (c, left, right, n);
    }

    [[gnu::flatten]] static void mixChunkMono (const ChunkMix& c, float* left, float*, int n) noexcept
    {
        mixChunk<false> (c, left, nullptr, n);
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

/** The table of one instruction set's kernels. */
template <typename Arch>
constexpr Kernels kernelsOn (const char* name) noexcept
{
    using K = KernelsOn<Arch>;
    return { name, K::exp, K::cos, K::exp2, K::mixChunkStereo, K::mixChunkMono };
}
} // namespace tavro::vmath
