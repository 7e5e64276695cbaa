#pragma once

#include "engine/Shapes.h"
#include "engine/TempoClock.h"

namespace tavro
{
/** The raw parameter values of one block, read once at its start, in the units of the
    parameter table (choices as indices, switches as 0 or 1). */
struct BlockSettings
{
    float shape = 0.0f;
    float rate = 2.0f;
    float volume = 0.85f;
    float pan = 0.0f;
    float filter = 0.0f;
    float cutoff = 20000.0f;
    float mix = 1.0f;
    float host = 1.0f;
    float tempo = 120.0f;
    float speed = 1.0f;
    float custom = 0.0f;
    Curve curve {}; // the 33 custom points, read when custom is on
};

/** The real-time state of the audio path: the tempo clock and the modulation chain. It knows
    nothing about hosts or parameter objects; the processor hands it each block's settings and
    what the play head reported.

    Members keep the values they had at the end of the previous block; prepare() resets them. */
struct ModulationEngine
{
    /** Resets the clock, the smoothers and the filter states for a new sample rate. */
    void prepare (double newSampleRate) noexcept;

    /** Runs one block in place. right is null for a mono buffer. Returns what the block
        publishes for the editor. Never allocates, locks or waits. */
    ClockReport process (const BlockSettings& settings, const HostPosition& transport,
                         float* left, float* right, int numSamples) noexcept;

    // Tempo clock and chain state, with their values at construction.
    double sampleRate = 48000.0;
    double phase = 0.0;
    float smoothCoeff = 0.01f;
    float smoothCurve = 1.0f;
    float smoothVolume = 0.85f;
    float smoothPan = 0.0f;
    float smoothFilter = 0.0f;
    float smoothCutoff = 20000.0f;
    float smoothMix = 1.0f;
    float smoothFilterMix = 0.0f;
    float lowpassStateL = 0.0f;
    float lowpassStateR = 0.0f;
    double syncOffset = 0.0;
    double expectedPpq = 0.0;
    double lastCycleBeats = 1.0;
    bool wasSynced = false;

private:
    ClockBlock startClock (const BlockSettings&, const HostPosition&, int numSamples) noexcept;
};
} // namespace tavro
