#pragma once

#include "engine/ShapeFormulas.h"

namespace tavro
{
/** What a chunk's mix reads once its low-pass filters have run, one value per sample. */
struct ChunkMix
{
    const float* curve; // the smoothed curve
    const float* volume;
    const float* pan;
    const float* filterMix;
    const float* mix;
    const float* lowpassL; // the filters' outputs
    const float* lowpassR; // unused for mono
};

/** Gain, filter blend, balance and mix of n samples in place: each sample on its own, so that
    the compiler computes as many at once as the registers hold (a kernel: VectorMath.h, rule 1). */
template <bool stereo>
inline void mixChunk (const ChunkMix& c, float* __restrict left, float* __restrict right, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const auto curve = c.curve[i];
        const auto g = 1.0f - c.volume[i] * (1.0f - curve);
        const auto filterMix = c.filterMix[i];
        const auto mix = c.mix[i];

        const auto x = left[i];
        const auto v = x + (c.lowpassL[i] - x) * filterMix;

        if constexpr (stereo)
        {
            const auto p = (2.0f * curve - 1.0f) * c.pan[i];
            left[i] = x + (formulas::balanceLeft (p) * (v * g) - x) * mix;

            const auto xr = right[i];
            const auto vr = xr + (c.lowpassR[i] - xr) * filterMix;
            right[i] = xr + (formulas::balanceRight (p) * (g * vr) - xr) * mix;
        }
        else
        {
            left[i] = x + (g * v - x) * mix;
        }
    }
}
} // namespace tavro
