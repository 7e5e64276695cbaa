#pragma once

#include <juce_core/juce_core.h>

#include "engine/Shapes.h"

#include <cstdint>

/** The 36 factory presets that ship inside the plug-in. They are records computed on demand,
    not a program list of the processor (except in the LV2 plug-in, whose Turtle lists them as
    presets): TavroProcessor::applyPreset writes one into the parameters as ordinary,
    host-visible edits. */
namespace tavro
{
inline constexpr int numFactoryPresets = 36;

/** One factory preset. A default-constructed record holds the starting values that every preset
    is built from, which are exactly preset 0, "Drop Pump". */
struct FactoryPreset
{
    std::int32_t shape = pumpShape; // index into shapes
    float volume = 0.85f;           // plain value of volume
    float pan = 0.0f;               // plain value of pan
    float filter = 0.0f;            // plain value of filter
    float cutoff = 20000.0f;        // plain value of cutoff, in hertz
    float mix = 1.0f;               // plain value of mix
    bool custom = false;            // whether the audio path follows the curve points
    Curve curve = sampleShape (pumpShape);
    std::int32_t rate = 2; // index into rates ("1/4")
    float speed = 1.0f;    // plain value of speed
};

/** The preset with the given index, 0 to 35; any other index gives the starting record. Pure:
    callable from any thread. */
FactoryPreset preset (int index);

/** The display name of preset index 0 to 35, as the preset box lists it; an empty string for
    any other index. */
juce::String presetName (int index);
} // namespace tavro
