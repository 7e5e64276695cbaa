#include "engine/Shapes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tavro
{
namespace
{
    constexpr double twoPi = 6.283185307179586;

    double fractionalPart (double position) noexcept { return position - std::floor (position); }

    /** trunc (x) for x in [0, limit], without undefined behaviour for NaN or values past the end. */
    int truncatedIndex (double x, int limit) noexcept
    {
        if (! (x >= 1.0))
            return 0;

        return (int) std::min (x, (double) limit);
    }

    /** The level of one sample-and-hold step: the lowbias32 hash of step + 17. */
    float sampleAndHoldLevel (int step) noexcept
    {
        auto h = (std::uint32_t) (step + 17);
        h ^= h >> 16;
        h *= 0x7FEB352Du;
        h ^= h >> 15;
        h *= 0x846CA68Bu;
        h ^= h >> 16;
        return (float) (h & 0xFFFFu) / 65535.0f;
    }
} // namespace

float shapeValue (int shape, double position) noexcept
{
    const auto f = fractionalPart (position);

    switch (std::clamp (shape, 0, (int) sampleAndHoldShape))
    {
        case pumpShape:
            return (float) (1.0 - std::exp (-7.0 * f));

        case sineShape:
            return (float) (0.5 - 0.5 * std::cos (twoPi * f));

        case squareShape:
            return f < 0.5 ? 1.0f : 0.0f;

        case gateShape:
            return f < 0.25 ? 1.0f : 0.0f;

        case tranceShape:
            if (f < 0.25)
                return 1.0f;
            if (f < 0.5)
                return 0.0f;
            if (f < 0.625)
                return 1.0f;
            if (f < 0.875)
                return 0.0f;
            return 1.0f;

        default:
            return sampleAndHoldLevel (truncatedIndex (8.0 * f, 8));
    }
}

Curve sampleShape (int shape) noexcept
{
    Curve curve {};

    for (int i = 0; i < numCurvePoints; ++i)
        curve[(size_t) i] = shapeValue (shape, std::min (i * 0.03125, lastCyclePosition));

    return curve;
}

float curveValue (const Curve& curve, double position) noexcept
{
    const auto y = fractionalPart (position) * 32.0;
    const auto k = truncatedIndex (y, 31);
    const auto t = (float) (y - k);
    const auto a = curve[(size_t) k];
    const auto b = curve[(size_t) k + 1];
    return a + (b - a) * t;
}
} // namespace tavro
