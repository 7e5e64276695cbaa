/*
 * Each query on the driving curve branches once on the custom switch: to the drawn points when it
 * is on, else to the built-in shape.
 */
#include "engine/DrivingCurve.h"

namespace tavro
{
float DrivingCurve::valueAt (double position) const noexcept
{
    return custom ? curveValue (points, position) : shapeValue (shape, position);
}

Curve DrivingCurve::asPoints() const noexcept
{
    return custom ? points : sampleShape (shape);
}

bool DrivingCurve::drivesSameAs (const DrivingCurve& other) const noexcept
{
    if (custom != other.custom)
        return false;

    // Only the active half is compared, so drawn points that differ while a shape drives do not
    // count.
    return custom ? points == other.points : shape == other.shape;
}

DrivingCurve drivingCurve (const BlockSettings& settings) noexcept
{
    // The raw shape is truncated and limited to 0..sampleAndHoldShape, so a negative or NaN value
    // picks shape 0.
    return { isOn (settings.custom), choiceIndex (settings.shape, (int) sampleAndHoldShape), settings.curve };
}
} // namespace tavro
