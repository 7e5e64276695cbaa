#pragma once

#include <array>

namespace tavro
{
/** Number of points of a drawn curve; point i sits at cycle position i / 32. */
inline constexpr int numCurvePoints = 33;

/** A drawn curve: element i is the value at cycle position i / 32, from 0 to 1. */
using Curve = std::array<float, numCurvePoints>;

/** Indices of the built-in shapes, in the order of the shape choice. */
enum ShapeIndex
{
    pumpShape = 0,
    sineShape,
    squareShape,
    gateShape,
    tranceShape,
    sampleAndHoldShape,
    numShapes
};

/** The last position of a cycle that drawing and sampling use, just short of the wrap to 0. */
inline constexpr double lastCyclePosition = 0.999999999;

/** Value of a built-in shape at a cycle position (only the fractional part counts). Shape
    indices outside 0..5 are clamped. */
float shapeValue (int shape, double position) noexcept;

/** A built-in shape sampled at the 33 point positions, the last one just before the wrap. */
Curve sampleShape (int shape) noexcept;

/** A curve read by linear interpolation at a cycle position (only the fractional part counts). */
float curveValue (const Curve& curve, double position) noexcept;
} // namespace tavro
