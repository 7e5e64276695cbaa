/*
 * Turns curve and shape changes into ordered lists of parameter edits, touching no parameter
 * itself. curveEdits covers every point. shapeSelection and strokeSeed add the custom switch after
 * their values, and curveSpan interpolates a stroke segment linearly between two clamped indices.
 */
#include "curves/CurveEditing.h"

#include "Parameters.h"

#include <algorithm>

namespace tavro
{
ParameterEdits curveEdits (const Curve& curve)
{
    ParameterEdits edits;

    for (int i = 0; i < numCurvePoints; ++i)
        edits.push_back ({ pointId (i), curve[(size_t) i] });

    return edits;
}

ParameterEdits shapeSelection (int shapeIndex)
{
    // An out-of-range index yields no edits, so neither the shape nor the custom switch moves.
    if (shapeIndex < 0 || shapeIndex >= numShapes)
        return {};

    return { { ids::shape, (float) shapeIndex }, { ids::custom, 0.0f } };
}

ParameterEdits strokeSeed (const DrivingCurve& driving)
{
    if (driving.custom)
        return {};

    auto edits = curveEdits (driving.asPoints());
    edits.push_back ({ ids::custom, 1.0f });
    return edits;
}

ParameterEdits curveSpan (int firstIndex, float firstValue, int secondIndex, float secondValue)
{
    constexpr int lastPoint = numCurvePoints - 1;
    auto a = std::clamp (firstIndex, 0, lastPoint);
    auto b = std::clamp (secondIndex, 0, lastPoint);
    auto va = firstValue;
    auto vb = secondValue;

    if (b < a)
    {
        // Both pairs are swapped so each value stays with its index when a stroke runs right to
        // left.
        std::swap (a, b);
        std::swap (va, vb);
    }

    ParameterEdits edits;

    for (int i = a; i <= b; ++i)
    {
        // From (2, 0.0) to (6, 1.0), t steps through 0, 0.25, 0.5, 0.75 and 1, giving those same
        // values. When a equals b there is one edit, carrying secondValue.
        const auto t = a == b ? 1.0f : (float) (i - a) / (float) (b - a);
        edits.push_back ({ pointId (i), std::clamp (va + (vb - va) * t, 0.0f, 1.0f) });
    }

    return edits;
}
} // namespace tavro
