#pragma once

#include "engine/BlockSettings.h"

namespace tavro
{
/** The curve that drives the movement: the drawn points while the custom switch is on, else a
    built-in shape. The audio path, the graph, curve editing, the factory presets and the
    renderer's plot all ask this one record, so that what is drawn is what is heard. */
struct DrivingCurve
{
    bool custom = defaults::custom;
    int shape = defaults::shape; // 0 to 5
    Curve points {};             // the drawn points, kept while a shape drives

    /** The value at a cycle position (only the fractional part counts): the drawn curve read
        by linear interpolation, or the shape's own value. */
    float valueAt (double position) const noexcept;

    /** The 33 values that stand for it: the drawn points, or the shape sampled at i/32. */
    Curve asPoints() const noexcept;

    /** Whether both drive the same movement: the same shape, or the same drawn points. */
    bool drivesSameAs (const DrivingCurve& other) const noexcept;
};

/** What drives a block with these settings. */
DrivingCurve drivingCurve (const BlockSettings&) noexcept;
} // namespace tavro
