#pragma once

#include "engine/Defaults.h"
#include "engine/Shapes.h"

namespace tavro
{
/** The raw parameter values of one block, read once at its start, in the units of the
    parameter table (choices as indices, switches as 0 or 1). */
struct BlockSettings
{
    float shape = (float) defaults::shape;
    float rate = (float) defaults::rate;
    float volume = defaults::volume;
    float pan = defaults::pan;
    float filter = defaults::filter;
    float cutoff = defaults::cutoff;
    float mix = defaults::mix;
    float host = defaults::host ? 1.0f : 0.0f;
    float tempo = defaults::tempo;
    float speed = defaults::speed;
    float custom = defaults::custom ? 1.0f : 0.0f;
    Curve curve {}; // the 33 custom points, read when custom is on
};

/** Index of a choice parameter from its raw value: truncated toward zero, limited to 0..last. */
inline int choiceIndex (float rawValue, int last) noexcept
{
    if (! (rawValue >= 1.0f))
        return 0;

    return rawValue >= (float) last ? last : (int) rawValue;
}

/** Whether a switch's raw value stands for on. */
inline bool isOn (float rawValue) noexcept { return rawValue > 0.5f; }
} // namespace tavro
