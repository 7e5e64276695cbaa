#pragma once

#include <juce_core/juce_core.h>

#include "curves/CurveEditing.h"
#include "engine/Defaults.h"
#include "engine/Shapes.h"

#include <cstdint>

/** The 36 factory presets that ship inside the plug-in. They are records computed on demand,
    not a program list of the processor (except in the LV2 plug-in, whose Turtle lists them as
    presets): TavroProcessor::applyPreset makes presetEdits' edits as ordinary, host-visible
    ones. */
namespace tavro
{
inline constexpr int numFactoryPresets = 36;

/** One factory preset. A default-constructed record holds the starting values that every preset
    is built from, which are exactly preset 0, "Drop Pump". */
struct FactoryPreset
{
    std::int32_t shape = defaults::shape; // index into shapes
    float volume = defaults::volume;      // plain value of volume
    float pan = defaults::pan;            // plain value of pan
    float filter = defaults::filter;      // plain value of filter
    float cutoff = defaults::cutoff;      // plain value of cutoff, in hertz
    float mix = defaults::mix;            // plain value of mix
    bool custom = defaults::custom;       // whether the audio path follows the curve points
    Curve curve = sampleShape (defaults::shape);
    std::int32_t rate = defaults::rate; // index into rates
    float speed = defaults::speed;      // plain value of speed
};

/** The preset with the given index, 0 to 35; any other index gives the starting record. Pure:
    callable from any thread. */
FactoryPreset preset (int index);

/** What applying preset index 0 to 35 writes: the 33 points, then the shape, rate, speed,
    volume, pan, filter, cutoff and mix, and the custom switch last, once everything it selects
    between is in place. Nothing for any other index. */
ParameterEdits presetEdits (int index);

/** The display name of preset index 0 to 35, as the preset box lists it; an empty string for
    any other index. */
juce::String presetName (int index);
} // namespace tavro
