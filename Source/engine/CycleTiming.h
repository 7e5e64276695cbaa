#pragma once

#include "engine/BlockSettings.h"

#include <array>
#include <optional>

/** The timing of a cycle: its length for each rate choice, what the host's transport reports,
    and what the tempo clock (ModulationEngine) works out from them at the start of a block. */
namespace tavro
{
/** Cycle length in beats (quarter notes) for each rate choice: "1 bar", "1/2", "1/4", "1/8",
    "1/16", "1/32", "1/8 D", "1/8 T". A bar is always four beats. */
inline constexpr std::array<double, 8> beats { 4.0, 2.0, 1.0, 0.5, 0.25, 0.125, 0.75, 1.0 / 3.0 };

/** What the host's play head reported at the start of a block, reduced to what the clock uses.
    The processor fills it only when host sync is on and the play head gave a position. */
struct HostPosition
{
    bool hasPosition = false;    // a play head was asked and answered
    std::optional<double> bpm;   // the host's tempo, if it reported one
    std::optional<double> ppq;   // the host's position in quarter notes, if it reported one
    bool playing = false;        // whether the host's transport runs
    double sampleRate = 48000.0; // the framework's current sample rate, for the jump tolerance
};

/** What the clock works out at the start of a block. */
struct ClockBlock
{
    double bpm = 120.0;     // the tempo shown to the user (the host's, or the manual one)
    double increment = 0.0; // cycles per sample
    bool locked = false;    // whether the block follows the host's position
};

/** What a block publishes for the editor. */
struct ClockReport
{
    float phase = 0.0f;
    float bpm = 120.0f;
    bool hostLocked = false;
};

/** Cycle length in beats for the raw rate and speed values: a larger speed, a shorter cycle. */
inline double cycleBeatsFor (float rawRate, float rawSpeed) noexcept
{
    return beats[(size_t) choiceIndex (rawRate, (int) beats.size() - 1)] / (double) rawSpeed;
}
} // namespace tavro
