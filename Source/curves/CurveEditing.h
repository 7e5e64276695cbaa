#pragma once

#include <juce_core/juce_core.h>

#include "engine/DrivingCurve.h"

#include <vector>

/** What the program's own changes to the curve and the shape write, as plain records: the
    processor makes each one as a host-visible edit (TavroProcessor::setValue and the stroke's
    gestures), in the order given. */
namespace tavro
{
/** One change to a parameter, in the parameter's own units. */
struct ParameterEdit
{
    juce::String id;
    float plainValue;
};

using ParameterEdits = std::vector<ParameterEdit>;

/** The 33 points of a curve, point00 first. */
ParameterEdits curveEdits (const Curve&);

/** Selecting a built-in shape: the shape, then the custom switch off. The points stay as they
    are, so that switching the custom curve on again recalls them. Nothing for an index outside
    0 to 5. */
ParameterEdits shapeSelection (int shapeIndex);

/** What a stroke on the graph writes before its own points: nothing while the drawn curve
    drives; else the driving shape's 33 points, then the custom switch on, so that drawing on a
    built-in shape starts from that shape. */
ParameterEdits strokeSeed (const DrivingCurve&);

/** A stroke's straight run of points from (firstIndex, firstValue) to (secondIndex,
    secondValue), in either direction, indices and values limited to their ranges: one edit for
    every point from the lower index to the higher. */
ParameterEdits curveSpan (int firstIndex, float firstValue, int secondIndex, float secondValue);
} // namespace tavro
