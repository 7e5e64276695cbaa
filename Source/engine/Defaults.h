#pragma once

#include "engine/Shapes.h"

/** The values every parameter starts from, in the units of the parameter table (choices as
    indices, switches as true or false), and the top of the cutoff's range. The parameter table,
    a block's settings, the engine's resting state and the factory presets' starting record all
    take them from here. */
namespace tavro
{
/** The top of the cutoff range, in hertz. At this cutoff with no filter depth the low-pass is out
    of the path. */
inline constexpr float highestCutoff = 20000.0f;

namespace defaults
{
    inline constexpr int shape = pumpShape;
    inline constexpr int rate = 2; // "1/4"
    inline constexpr float volume = 0.85f;
    inline constexpr float pan = 0.0f;
    inline constexpr float filter = 0.0f;
    inline constexpr float cutoff = highestCutoff;
    inline constexpr float mix = 1.0f;
    inline constexpr bool host = true;
    inline constexpr float tempo = 120.0f; // BPM
    inline constexpr float speed = 1.0f;
    inline constexpr bool custom = false;
} // namespace defaults

/** Whether the low-pass's blend moves towards the filtered signal: a filter depth, or a cutoff
    below the top of its range. */
inline constexpr bool filterEngaged (float filterDepth, float cutoffHz) noexcept
{
    return filterDepth > 0.0f || cutoffHz < highestCutoff;
}
} // namespace tavro
