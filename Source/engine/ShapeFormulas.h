#pragma once

#include "engine/Shapes.h"
#include "engine/VectorMath.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

/** The shape formulas themselves, inline so that the per-sample loops of the engine and the
    public functions of Shapes.h evaluate exactly the same expressions. */
namespace tavro::formulas
{
inline constexpr double twoPi = 6.283185307179586;

/** position - floor (position). Positions already inside (0, 1) skip the floor, which gives the
    same bits: floor is 0 there and x - 0 is x. */
inline double fractionalPart (double position) noexcept
{
    if (position > 0.0 && position < 1.0)
        return position;

    return position - std::floor (position);
}

/** trunc (x) limited to 0..limit, with NaN and values below 1 giving 0. Written as selections
    of values, without a branch, so that loops over many positions compute several at once. */
inline int truncatedIndex (double x, int limit) noexcept
{
    return (int) (x >= 1.0 ? std::min (x, (double) limit) : 0.0);
}

/** PUMP and SINE from the exponential and the cosine of VectorMath.h, in three steps: the
    argument, the function, the finishing arithmetic. The engine runs the middle step a chunk at a
    time through the kernels (VectorMath.h, rule 1). */
inline double pumpArgument (double f) noexcept { return -7.0 * f; }
inline float pumpFromExp (double e) noexcept { return (float) (1.0 - e); }
inline double sineArgument (double f) noexcept { return twoPi * f; }
inline float sineFromCos (double c) noexcept { return (float) (0.5 - 0.5 * c); }

inline float pump (double f) noexcept { return pumpFromExp (vmath::exp (pumpArgument (f))); }
inline float sine (double f) noexcept { return sineFromCos (vmath::cos (sineArgument (f))); }
inline float square (double f) noexcept { return f < 0.5 ? 1.0f : 0.0f; }
inline float gate (double f) noexcept { return f < 0.25 ? 1.0f : 0.0f; }

inline float trance (double f) noexcept
{
    if (f < 0.25)
        return 1.0f;
    if (f < 0.5)
        return 0.0f;
    if (f < 0.625)
        return 1.0f;
    if (f < 0.875)
        return 0.0f;
    return 1.0f;
}

/** The level of one sample-and-hold step: the lowbias32 hash of step + 17, as 16 bits over 65535. */
constexpr float sampleAndHoldLevel (int step) noexcept
{
    auto h = (std::uint32_t) (step + 17);
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return (float) (h & 0xFFFFu) / 65535.0f;
}

inline constexpr std::array<float, 8> sampleAndHoldLevels {
    sampleAndHoldLevel (0), sampleAndHoldLevel (1), sampleAndHoldLevel (2), sampleAndHoldLevel (3),
    sampleAndHoldLevel (4), sampleAndHoldLevel (5), sampleAndHoldLevel (6), sampleAndHoldLevel (7)
};

/** Eight equal steps per cycle; f = 1 (which the fractional part of a tiny negative position
    rounds to) stays on the last step. */
inline float sampleAndHold (double f) noexcept
{
    return sampleAndHoldLevels[(size_t) truncatedIndex (8.0 * f, 7)];
}

/** A curve read by linear interpolation at f in [0, 1], in its three steps: where f falls among
    the 32 segments, which segment that is, and the value between the segment's two points. */
inline double curveScaled (double f) noexcept { return f * 32.0; }
inline int curveSegment (double y) noexcept { return truncatedIndex (y, 31); }

inline float curveBetween (const Curve& points, int k, double y) noexcept
{
    const auto t = (float) (y - k);
    const auto a = points[(size_t) k];
    const auto b = points[(size_t) k + 1];
    return a + (b - a) * t;
}

inline float curve (const Curve& points, double f) noexcept
{
    const auto y = curveScaled (f);
    return curveBetween (points, curveSegment (y), y);
}

/** The gains of the balance for p = (2 curve - 1) pan: 1 - max (p, 0) on the left and
    1 + min (p, 0) on the right, computed as min (1 - p, 1) and min (1 + p, 1). Both forms give
    the same bits for every p, NaN and signed zeros included; this one ends in a selection, so a
    loop over many samples needs no branch. */
inline float balanceLeft (float p) noexcept { return std::min (1.0f - p, 1.0f); }
inline float balanceRight (float p) noexcept { return std::min (1.0f + p, 1.0f); }

/** A built-in shape at f in [0, 1]; indices outside 0..5 are clamped. */
inline float shape (int shapeIndex, double f) noexcept
{
    switch (std::clamp (shapeIndex, 0, (int) sampleAndHoldShape))
    {
        case pumpShape:
            return pump (f);
        case sineShape:
            return sine (f);
        case squareShape:
            return square (f);
        case gateShape:
            return gate (f);
        case tranceShape:
            return trance (f);
        default:
            return sampleAndHold (f);
    }
}
} // namespace tavro::formulas
