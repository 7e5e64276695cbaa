/*
 * Reduces each position to its fractional part before handing it to the shared inline formulas.
 * sampleShape reads point i at i/32, so the last point (32 → 1.0) is held at lastCyclePosition
 * rather than wrapping to 0.
 */
#include "engine/Shapes.h"

#include "engine/ShapeFormulas.h"

namespace tavro
{
float shapeValue (int shape, double position) noexcept
{
    return formulas::shape (shape, formulas::fractionalPart (position));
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
    return formulas::curve (curve, formulas::fractionalPart (position));
}
} // namespace tavro
